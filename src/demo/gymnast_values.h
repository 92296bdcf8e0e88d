// A demo gymnast row as column values of Gymnasts: who the gymnast is, and the score block.
#pragma once

#include "demo/demo_model.h"
#include "demo/row_writer.h"

namespace galvora::demo {

// MeetID .. Flight, the NCAA flags and the line-up orders.
NamedValues GymnastIdentityValues(const GymnastRow& g);

// The score block: judges' entries, adjustments, finals, E7AAFinal, AAAdj, AA, starts,
// execution scores, statuses and bonuses (always the same columns, in the same order).
NamedValues GymnastScoreValues(const GymnastRow& g, const MeetRow& meet);

}  // namespace galvora::demo
