/*
 * Hashes a page's bytes into a quoted tag, and scans a client's header for such a tag. The
 * comparison includes the quotes, so the tag must be passed exactly as EntityTag returned it.
 */
#include "web/entity_tag.h"

#include <xxhash.h>

namespace galvora::web {

std::string EntityTag(std::string_view bytes, std::string_view suffix) {
  XXH128_canonical_t canonical;
  // The canonical form fixes the byte order, so machines of either endianness write the same hex.
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  tag.reserve(2 + 2 * sizeof canonical.digest + suffix.size());
  tag += '"';
  for (const unsigned char byte : canonical.digest) {
    tag += kHex[byte >> 4];
    tag += kHex[byte & 15];
  }
  tag += suffix;
  tag += '"';
  return tag;
}

bool NoneMatchHits(std::string_view header, std::string_view tag) {
  // Without a tag even * does not match.
  if (tag.empty()) return false;
  std::size_t pos = 0;
  const auto skip_blanks = [&] {
    while (pos < header.size() && (header[pos] == ' ' || header[pos] == '\t' || header[pos] == ',')) ++pos;
  };
  skip_blanks();
  if (header.substr(pos) == "*" || header.substr(pos).starts_with("* ")) return true;
  while (pos < header.size()) {
    if (header.substr(pos, 2) == "W/") pos += 2;
    if (pos >= header.size() || header[pos] != '"') return false;
    const std::size_t end = header.find('"', pos + 1);
    if (end == std::string_view::npos) return false;
    if (header.substr(pos, end + 1 - pos) == tag) return true;
    // With W/"a", "b" and the tag "b", the first item differs, then the scan resumes at the comma
    // and matches the second.
    pos = end + 1;
    skip_blanks();
  }
  return false;
}

}  // namespace galvora::web
