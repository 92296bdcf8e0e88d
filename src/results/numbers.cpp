/*
 * Writes scores and weights as text and rounds scores by way of that text. FormatNumber reads the
 * pattern, expands the magnitude to decimal digits, rounds that digit string and then places sign,
 * padding and point. FormatRound, TruncRound and CutRound format a value and read all or the first
 * characters back, so their result depends on the written digits. DecimalRound instead works in
 * binary arithmetic, and the two ways can differ on values next to a half.
 */
#include "results/numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace galvora::results {
namespace {

// A formatting pattern: digits before the separator that must be written, decimals after it.
struct Pattern {
  // This is a minimum: a longer integer part is still written in full.
  int min_integer_digits = 0;
  int decimals = 0;
};

// A '#' is accepted only ahead of the first '0' and the point and changes nothing, so "#0.000" and
// "0.000" both give one integer digit and three decimals. A second point or a '#' after a '0'
// throws.
Pattern ParsePattern(std::string_view pattern) {
  Pattern p;
  bool after_point = false;
  bool seen_zero = false;
  for (const char c : pattern) {
    if (c == '.' && !after_point) {
      after_point = true;
    } else if (c == '0' && after_point) {
      ++p.decimals;
    } else if (c == '0') {
      seen_zero = true;
      ++p.min_integer_digits;
    } else if (c == '#' && !after_point && !seen_zero) {
      // optional digit
    } else {
      throw std::invalid_argument("Unsupported number pattern \"" + std::string(pattern) + "\"");
    }
  }
  return p;
}

// The 18 significant digits of |x| and the power of ten of the first one.
struct Expansion {
  std::array<char, 18> digits{};
  int exponent = 0;  // |x| = d1.d2d3... * 10^exponent
};

// The argument must be finite and not negative, since a minus sign would shift the fixed positions
// read below. 2.675 becomes 2.67499999999999982e+00, which is why it later rounds down at two
// decimals.
Expansion Expand(double magnitude) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 17);
  // "d.ddddddddddddddddde+XX": the digits at 0 and 2..18, the exponent's sign at 20
  Expansion e;
  e.digits[0] = buf[0];
  std::memcpy(e.digits.data() + 1, buf + 2, e.digits.size() - 1);
  // The exponent has two or three digits, so it is read up to the end of the output.
  for (const char* c = buf + 21; c < res.ptr; ++c) e.exponent = e.exponent * 10 + (*c - '0');
  if (buf[20] == '-') e.exponent = -e.exponent;
  return e;
}

// Adds one to a string of decimal digits.
void Increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  // Reached when every digit was a 9: "999" has become "000" and turns into "1000", one digit
  // longer.
  digits.insert(digits.begin(), '1');
}

// round(|x| * 10^decimals), halves away from zero, as a string of digits without leading zeros.
std::string ScaledDigits(double magnitude, int decimals) {
  const Expansion e = Expand(magnitude);
  // For 2.675 and two decimals this is 0 + 1 + 2 = 3: "267" is kept and the next digit, 4, leaves
  // it alone.
  const int kept = e.exponent + 1 + decimals;  // digits of the expansion left of the cut
  const int total = static_cast<int>(e.digits.size());
  if (kept < 0) return "0";
  // The first digit sits just right of the cut and decides alone: 0.05 at one decimal gives "1",
  // meaning 0.1.
  if (kept == 0) return e.digits[0] >= '5' ? "1" : "0";
  std::string n;
  // The cut lies beyond the expansion, so nothing is rounded and zeros fill the missing places.
  if (kept >= total) {
    n.assign(e.digits.data(), e.digits.size());
    n.append(static_cast<std::size_t>(kept - total), '0');
  } else {
    n.assign(e.digits.data(), static_cast<std::size_t>(kept));
    if (e.digits[static_cast<std::size_t>(kept)] >= '5') Increment(n);
  }
  const auto first = n.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  n.erase(0, first);
  return n;
}

// Characters after the number are ignored, but text that does not start with a number throws.
double ReadBack(std::string_view text) {
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc()) {
    throw std::runtime_error("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

// The cut counts characters, including the point and a minus sign.
double FormatPrefixRound(double x, std::string_view pattern, std::size_t keep) {
  if (!std::isfinite(x)) return x;
  const std::string text = FormatNumber(x, pattern);
  return ReadBack(std::string_view(text).substr(0, keep));
}

}  // namespace

std::string FormatNumber(double x, std::string_view pattern) {
  const Pattern p = ParsePattern(pattern);
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";

  std::string n = ScaledDigits(std::fabs(x), p.decimals);
  const bool zero = n == "0";
  const auto decimals = static_cast<std::size_t>(p.decimals);
  // Padding guarantees one integer digit: 0.05 at three decimals is "50" and becomes "0050", split
  // into "0" and "050". The lone zero is then dropped and returns only if the pattern asks for it,
  // so "#.00" writes ".05" and "0.00" writes "0.05".
  if (n.size() <= decimals) n.insert(0, decimals + 1 - n.size(), '0');
  const std::size_t integer_length = n.size() - decimals;
  std::string_view integer(n.data(), integer_length);
  if (integer == "0") integer = {};
  const auto min_integer = static_cast<std::size_t>(p.min_integer_digits);

  std::string out;
  out.reserve(n.size() + min_integer + 2);
  if (x < 0 && !zero) out += '-';
  if (integer.size() < min_integer) out.append(min_integer - integer.size(), '0');
  out += integer;
  if (decimals > 0) {
    out += '.';
    out.append(n, integer_length, std::string::npos);
  }
  return out;
}

double FormatRound(double x, std::string_view pattern) {
  return FormatPrefixRound(x, pattern, std::string_view::npos);
}

// The padded zero keeps the cut in place for one-digit scores: 9.23449 is written "09.2345" and
// read back from "09.234".
double TruncRound(double x) { return FormatPrefixRound(x, "00.0000", 6); }

double CutRound(double x) { return FormatPrefixRound(x, "000.0000", 7); }

double DecimalRound(double x) {
  if (!std::isfinite(x)) return x;
  constexpr double kMaxRelativeError = 5.4817261842093750E-16;
  const double s = x * 1000.0;
  // The allowance lifts a product that binary error left just under a half. For 2.0025 it is about
  // 1.1e-12, enough to push 2002.5 past the half and up to 2003.
  const double f = std::fabs(x * kMaxRelativeError) * 1000.0;
  const double v = std::fabs(s) + f;
  const double below = std::floor(v);
  const double rest = v - below;
  double rounded = below;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0)) rounded = below + 1.0;
  const double result = rounded / 1000.0;
  return x < 0 ? -result : result;
}

std::string FormatPercent(double weight) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, weight * 100.0, std::chars_format::general, 6);
  return std::string(buf, res.ptr) + "%";
}

}  // namespace galvora::results
