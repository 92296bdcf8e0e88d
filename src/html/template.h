// Page templates: HTML text with named tags "<%name%>" that are filled with values and output.
// Tag names are trimmed of blanks and control characters and compared without regard to case.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/inline_hashes.h"

namespace galvora::html {

// One template object: the parsed text plus one value per distinct tag name.
//
// The text is split once, when it is loaded, into literal segments and variable slots, so Output
// is a single pass. Copying a Template is cheap (the parsed text is shared, only the values are
// copied), which lets a cache parse a file once and hand each request its own copy.
//
// Directive tags (names beginning with "INCLUDE:", "IF:", "ELSEIF:" or "ENDIF:") are not
// variables: they are removed from the output and have no other effect (no file is included and
// no block is hidden). A tag whose name is empty after trimming is removed as well.
class Template {
 public:
  // An empty object: no variables, every SetValue is ignored, the output is empty.
  Template() = default;

  // Reads the file at `path`. A missing, empty or unreadable file gives an empty object.
  static Template Load(const std::filesystem::path& path);
  // Parses `text` as template text (an empty text gives an empty object).
  static Template FromText(std::string text);

  // True when the object has no text (nothing to fill and an empty output).
  bool Empty() const { return layout_ == nullptr; }

  // Stores `value` in the variable `tag`. Does nothing on an empty object; throws
  // std::runtime_error("Unknown Variable: " + tag) when the text has no such variable.
  void SetValue(std::string_view tag, std::string value);
  // Stores `value` when the text has a variable `tag`; does nothing otherwise. For the tags a
  // template may leave out (additions that older template folders do not have).
  void SetIfPresent(std::string_view tag, std::string value);
  // True when the text has a variable `tag`.
  bool Has(std::string_view tag) const { return Find(tag) >= 0; }
  // Appends `text` to the variable's current value (same rules as SetValue).
  void Append(std::string_view tag, std::string_view text);
  // The variable's current value; empty when there is no such variable.
  std::string GetValue(std::string_view tag) const;

  // The hashes of the text's inline scripts and styles, found when the text was loaded.
  const InlineHashes& Hashes() const;

  // The text with every variable tag replaced by its value and every other tag removed.
  // Values are inserted as they are and never scanned for tags.
  std::string Output() const;

 private:
  struct Layout;

  // Index of the variable named `tag`, or -1.
  int Find(std::string_view tag) const;
  // Index of the variable named `tag`; throws when the object has text but no such variable.
  // Returns -1 for an empty object.
  int Require(std::string_view tag) const;

  std::shared_ptr<const Layout> layout_;
  std::vector<std::string> values_;  // one per variable, in the layout's order
};

}  // namespace galvora::html
