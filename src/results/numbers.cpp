#include "results/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace galvora::results {
namespace {

// A formatting pattern: digits before the separator that must be written, decimals after it.
struct Pattern {
  int min_integer_digits = 0;
  int decimals = 0;
};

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
  std::string digits;  // exactly 18 digits
  int exponent = 0;    // |x| = d1.d2d3... * 10^exponent
};

Expansion Expand(double magnitude) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 17);
  const std::string text(buf, res.ptr);  // "d.ddddddddddddddddde+XX"
  Expansion e;
  const auto epos = text.find('e');
  e.digits = text.substr(0, 1) + text.substr(2, epos - 2);
  e.exponent = std::atoi(text.c_str() + epos + 1);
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
  digits.insert(digits.begin(), '1');
}

// round(|x| * 10^decimals), halves away from zero, as a string of digits without leading zeros.
std::string ScaledDigits(double magnitude, int decimals) {
  const Expansion e = Expand(magnitude);
  const int kept = e.exponent + 1 + decimals;  // digits of the expansion left of the cut
  const int total = static_cast<int>(e.digits.size());
  std::string n;
  if (kept < 0) {
    n = "0";
  } else if (kept == 0) {
    n = e.digits[0] >= '5' ? "1" : "0";
  } else if (kept >= total) {
    n = e.digits + std::string(kept - total, '0');
  } else {
    n = e.digits.substr(0, kept);
    if (e.digits[kept] >= '5') Increment(n);
  }
  const auto first = n.find_first_not_of('0');
  return first == std::string::npos ? "0" : n.substr(first);
}

double ReadBack(std::string_view text) {
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc()) {
    throw std::runtime_error("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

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
  if (static_cast<int>(n.size()) <= p.decimals) n.insert(0, p.decimals + 1 - n.size(), '0');
  std::string integer = n.substr(0, n.size() - p.decimals);
  const std::string fraction = n.substr(n.size() - p.decimals);
  if (integer == "0") integer.clear();
  if (static_cast<int>(integer.size()) < p.min_integer_digits) {
    integer.insert(0, p.min_integer_digits - integer.size(), '0');
  }

  std::string out;
  if (x < 0 && !zero) out += '-';
  out += integer;
  if (p.decimals > 0) out += '.' + fraction;
  return out;
}

double FormatRound(double x, std::string_view pattern) {
  return FormatPrefixRound(x, pattern, std::string_view::npos);
}

double TruncRound(double x) { return FormatPrefixRound(x, "00.0000", 6); }

double CutRound(double x) { return FormatPrefixRound(x, "000.0000", 7); }

double DecimalRound(double x) {
  if (!std::isfinite(x)) return x;
  constexpr double kMaxRelativeError = 5.4817261842093750E-16;
  const double s = x * 1000.0;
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
