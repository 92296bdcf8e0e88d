// The rotation status page: who works on which apparatus in one squad or rotation of the
// session's rotation plan, with the scores so far and the missing ones coloured by session.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results/renderers.h"

namespace galvora::results {

// RenderRotationPage(entry, connection, context, p, r, f, s) is declared in results/renderers.h.

// The rows of the rotation status table for the request's "r", "f" and "s": one cell per
// apparatus column, or one "message" row when there is no plan or no event group.
PageRows ReadRotationRows(std::string_view entry, RenderConnection& connection, int r, int f, int s);

// How many squads (listing by squad) or rotation positions the page's plan has; -1 when there is
// no plan or no event group (the page then shows a message).
int ReadRotationSteps(std::string_view entry, RenderConnection& connection);

// The button bar: one link per squad (listing by squad) or rotation position, the flight A and
// B links and the show-all / show-missing link, each reloading page p with other parameters.
std::string RotationButtonBar(bool by_squad, int buttons, int p, int r, int f, int s);

// "Rotation Status - Squad B - Flight A" or "Rotation Status - Rotation 2 - Flight A", as HTML.
// `positions`: the plan's squads or rotations (-1: no plan, any squad A to Z is named). A squad or
// rotation outside them, or a flight that is no letter, is "not in the plan"; f = 0 is "every flight".
std::string RotationCaption(bool by_squad, int r, int f, int positions);

// The background colour of a missing score, by the position of the gymnast's session in the
// list of checked sessions (compared without regard to case).
std::string_view SessionColour(std::string_view session, const std::vector<std::string>& all_sessions);

}  // namespace galvora::results
