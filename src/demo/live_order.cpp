// Running order of routines under a rotation plan.
#include "demo/live_order.h"

#include <tuple>

namespace galvora::demo {

// Orders routines by rotation: apparatus 1 in "234 1" is at 5 because the blank counts, and 99
// puts an unnamed apparatus after the session's real rotations in RunsBefore.
int RotationOf(std::string_view squad_text, int apparatus) {
  for (size_t k = 0; k < squad_text.size(); ++k)
    if (squad_text[k] == static_cast<char>('0' + apparatus)) return static_cast<int>(k) + 1;
  return 99;
}

bool RunsBefore(const RoutineSlot& a, const RoutineSlot& b) {
  return std::tie(a.session, a.rotation, a.order, a.squad, a.num, a.apparatus) <
         std::tie(b.session, b.rotation, b.order, b.squad, b.num, b.apparatus);
}

}  // namespace galvora::demo
