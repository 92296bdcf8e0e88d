// The running order of a session's routines under its rotation plan, shared by the demo
// generator (which leaves the live session's last routines unscored) and the live simulator.
#pragma once

#include <string>
#include <string_view>

namespace galvora::demo {

// One routine's place in the meet's running order.
struct RoutineSlot {
  std::string session;
  int rotation = 0;  // 1-based rotation position of the apparatus for the squad
  int order = 0;     // position in the squad
  char squad = 'A';
  int num = 0;
  int apparatus = 0;
};

// The rotation position (1-based) at which a squad with this rotation text works on the
// apparatus; a large number when the text never names it.
int RotationOf(std::string_view squad_text, int apparatus);

// Running order: session, rotation, position in the squad, squad, number, apparatus.
bool RunsBefore(const RoutineSlot& a, const RoutineSlot& b);

}  // namespace galvora::demo
