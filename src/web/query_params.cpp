/*
 * Turns a URL's query string into RequestParams in one pass from left to right. The string is
 * split at "&" and "=" while still encoded, and names and values are decoded afterwards, so an
 * encoded separator stays part of its value. Numbers go through one strict parser, and a value it
 * refuses leaves the default in place instead of raising an error.
 */
#include "web/query_params.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "base/text.h"
#include "html/html.h"

namespace galvora::web {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41" is "A" and "+" is a blank; a "%" without two hex digits stays as it is.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      // Skipping both digits means the result is not decoded again: "%2541" becomes "%41", not
      // "A".
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<int> ParseInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The bound leaves room for 2147483648, which a minus sign turns into the smallest int.
    // Stopping here also keeps a long run of digits from overflowing 64 bits.
    if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

std::vector<int> ParsePageList(std::string_view list) {
  std::vector<int> pages;
  while (!list.empty() && pages.size() < kMaxBoardPages) {
    const std::size_t comma = list.find(',');
    const auto value = ParseInt(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    // Empty, negative and repeated items are dropped without using up a place: "3,,5,3,-1,8" gives
    // 3, 5, 8.
    if (value && *value >= 0 && std::find(pages.begin(), pages.end(), *value) == pages.end()) pages.push_back(*value);
  }
  return pages;
}

}  // namespace

RequestParams ParseRequestParams(std::string_view query_string) {
  if (query_string.starts_with('?')) query_string.remove_prefix(1);

  RequestParams params;
  bool seen_p = false, seen_r = false, seen_f = false, seen_s = false, seen_format = false, seen_i = false;
  bool seen_rows = false, seen_secs = false, seen_k = false;
  while (!query_string.empty()) {
    const std::size_t amp = query_string.find('&');
    const std::string_view pair = query_string.substr(0, amp);
    query_string = amp == std::string_view::npos ? std::string_view() : query_string.substr(amp + 1);

    const std::size_t eq = pair.find('=');
    const std::string name = PercentDecode(pair.substr(0, eq));
    const std::string_view raw_value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (name == "board" || name == "qr" || name == "find") {
      const RequestKind kind = name == "board" ? RequestKind::kBoard : name == "qr" ? RequestKind::kQr : RequestKind::kFind;
      // Relies on the order of the enum: a lower kind replaces a higher one, and a repeat of the
      // same kind is ignored. "find=a&board=3" ends as kBoard but leaves find filled, so kind
      // tells which of the fields applies.
      if (params.kind != RequestKind::kPage && params.kind <= kind) continue;
      params.kind = kind;
      // Decoded before the split at commas, so "3%2C5" lists two pages.
      if (kind == RequestKind::kBoard) params.board = ParsePageList(PercentDecode(raw_value));
      // The first trim keeps leading blanks from counting towards the limit; the second removes a
      // blank the cut may leave at the end.
      if (kind == RequestKind::kFind)
        params.find = std::string(TrimBlankAndControl(
            html::Utf8Prefix(TrimBlankAndControl(PercentDecode(raw_value)), kMaxFindChars)));
      continue;
    }
    if (name == "events") {
      params.events = true;
      continue;
    }
    if (name == "format") {
      if (!seen_format) params.json = PercentDecode(raw_value) == "json";
      seen_format = true;
      continue;
    }
    if (name == "i") {
      // A first "i" without a valid number still uses up the name: "i=x&i=2" leaves 0.
      if (!seen_i)
        if (const auto value = ParseInt(PercentDecode(raw_value)); value && *value >= 0) params.i = *value;
      seen_i = true;
      continue;
    }
    if (name == "rows" || name == "secs" || name == "k") {
      int& target = name == "rows" ? params.rows : name == "secs" ? params.secs : params.k;
      bool& seen = name == "rows" ? seen_rows : name == "secs" ? seen_secs : seen_k;
      // Zero and negative values keep the default, others are brought into range: "rows=500" gives
      // 100 and "secs=1" gives 2.
      if (!seen)
        if (const auto value = ParseInt(PercentDecode(raw_value)); value && *value > 0)
          target = name == "rows"   ? std::min(*value, kMaxBoardRows)
                   : name == "secs" ? std::clamp(*value, kMinBoardSecs, kMaxBoardSecs)
                                    : std::min(*value, kMaxBoardStep);
      seen = true;
      continue;
    }
    if (name.size() != 1) continue;
    int* target = nullptr;
    bool* seen = nullptr;
    switch (name[0]) {
      case 'p': target = &params.p; seen = &seen_p; break;
      case 'r': target = &params.r; seen = &seen_r; break;
      case 'f': target = &params.f; seen = &seen_f; break;
      case 's': target = &params.s; seen = &seen_s; break;
      default: continue;
    }
    if (*seen) continue;
    *seen = true;
    // Set even when the value does not parse: "r=x" leaves r at 1 but counts as given.
    if (name[0] != 'p') params.rotation_given = true;
    const std::string_view raw = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (const auto value = ParseInt(PercentDecode(raw))) *target = *value;
  }
  return params;
}

}  // namespace galvora::web
