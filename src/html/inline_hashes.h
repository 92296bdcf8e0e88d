// The SHA-256 hashes of a template's inline scripts, style sheets and style attributes, as
// Content-Security-Policy sources ("'sha256-BASE64'"): a page built from the template allows
// exactly these. Blocks that hold a template tag change with each page and are not listed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace galvora::html {

struct InlineHashes {
  std::vector<std::string> scripts;           // <script> elements without a src
  std::vector<std::string> styles;            // <style> elements
  std::vector<std::string> style_attributes;  // style="..." values (allowed with 'unsafe-hashes')
};

// "'sha256-" + base64(SHA-256(text)) + "'".
std::string HashSource(std::string_view text);

// The inline blocks of the HTML template `text` (names of elements and attributes compared
// without regard to case).
InlineHashes FindInlineHashes(std::string_view text);

}  // namespace galvora::html
