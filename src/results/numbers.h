// Number conventions of the results engine: pattern formatting with decimal rounding,
// the three-decimal rounding forms used to compare scores, and the percentage text.
#pragma once

#include <string>
#include <string_view>

namespace galvora::results {

// Writes x with a pattern such as "#0.000", "00.0000" or "0.0": '0' is a required digit,
// '#' an optional one, '.' the decimal separator. x is expanded to 18 significant digits and
// that decimal expansion is rounded at the pattern's last decimal, halves away from zero
// (2.675 gives "2.67" with "0.00", 0.125 gives "0.13"). A result that rounds to zero has no
// sign. NaN and infinities are written "NAN", "INF", "-INF".
// Throws std::invalid_argument for a pattern outside this form.
std::string FormatNumber(double x, std::string_view pattern);

// The number read back from FormatNumber(x, pattern); NaN and infinities are returned as is.
double FormatRound(double x, std::string_view pattern);

// FormatNumber(x, "00.0000"), first six characters read back: for 0 <= x < 100 this rounds
// to four decimals and drops the fourth (9.23449 -> 9.234, 9.23996 -> 9.240). The cut is
// positional, so a minus sign or a third integer digit costs decimals (-5.12345 -> -5.12).
double TruncRound(double x);

// FormatNumber(x, "000.0000"), first seven characters read back: for 0 <= x < 1000 rounds to
// four decimals and drops the fourth. The combined rankings compare scores in this form.
double CutRound(double x);

// Three decimals, halves away from zero, with the maximum relative error 5.4817261842093750E-16:
// s = x * 1000, f = |x * 5.4817261842093750E-16| * 1000, result = round-half-even(|s| + f) / 1000,
// negated when x < 0 (2.0025 -> 2.003, -0.0025 -> -0.003). NaN and infinities are unchanged.
double DecimalRound(double x);

// A meet weight as a percentage: weight * 100 in the general number form ("%g") followed by
// "%" (0.50 -> "50%", 0.333 -> "33.3%").
std::string FormatPercent(double weight);

}  // namespace galvora::results
