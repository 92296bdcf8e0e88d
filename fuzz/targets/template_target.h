// Fuzz target: any template text parses; every tag in it can be set, a name that cannot be a
// tag is refused, and the output is the text with each tag replaced by its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "html/template.h"
#include "finding.h"

namespace galvora::fuzz {
namespace template_detail {

inline bool IsBlankOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F;
}

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

inline bool IsDirective(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const std::string_view prefix : {"INCLUDE:", "IF:", "ELSEIF:", "ENDIF:"})
    if (upper.starts_with(prefix)) return true;
  return false;
}

// The text with every complete tag replaced by `value` (variables) or removed (directives and
// empty tags): what Output must give once every variable holds `value`.
inline std::string Expected(std::string_view text, std::string_view value, std::vector<std::string>& names) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find("<%", pos);
    const std::size_t close = open == std::string_view::npos ? open : text.find("%>", open + 2);
    if (close == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, open - pos));
    const std::string_view name = Trim(text.substr(open + 2, close - open - 2));
    if (!name.empty() && !IsDirective(name)) {
      out.append(value);
      names.emplace_back(name);
    }
    pos = close + 2;
  }
}

}  // namespace template_detail

inline int TemplateTarget(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  html::Template page = html::Template::FromText(text);
  Require(page.Empty() == text.empty(), "only an empty text gives an empty template");
  std::vector<std::string> unused;
  Require(page.Output() == template_detail::Expected(text, "", unused),
          "the unfilled output is not the text without its tags");

  std::vector<std::string> names;
  const std::string value = "<%v%>";  // values are never scanned for tags
  const std::string expected = template_detail::Expected(text, value, names);
  for (const std::string& name : names) {
    page.SetValue(name, "x");
    page.SetValue(name, value.substr(0, 2));
    page.Append(name, value.substr(2));
    Require(page.GetValue(name) == value, "a value does not read back");
  }
  Require(page.Output() == expected, "the filled output differs");
  if (!page.Empty()) {
    bool refused = false;
    try {
      page.SetValue("%>", "x");  // no tag can hold its own end mark
    } catch (const std::runtime_error&) {
      refused = true;
    }
    Require(refused, "a name that is no tag was accepted");
  }
  return 0;
}

}  // namespace galvora::fuzz
