// Text helpers for putting plain text into HTML: escaping and cutting UTF-8 text to a length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace galvora::html {

// `text` with & < > " ' replaced by their character references, safe in element content and in
// quoted attribute values.
std::string HtmlEscape(std::string_view text);

// The first `count` code points of UTF-8 `text`. A well-formed sequence is never cut; every byte
// that does not start a well-formed sequence counts as one code point of its own.
std::string Utf8Prefix(std::string_view text, std::size_t count);

}  // namespace galvora::html
