/*
 * Finds the inline scripts, style elements and style attributes of an HTML text and turns each
 * into a quoted SHA-256 source as used in a Content-Security-Policy. The search runs on a
 * lower-cased copy, while the hashed bytes are cut from the original at the same offsets, so
 * lower-casing must not change the length. Each of the three lists keeps the order of first
 * appearance without duplicates.
 */
#include "html/inline_hashes.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>

#include "base/text.h"

namespace galvora::html {
namespace {

void AddOnce(std::vector<std::string>& list, std::string source) {
  for (const std::string& known : list)
    if (known == source) return;
  list.push_back(std::move(source));
}

// A hash covers exact bytes, so text with a tag that is filled in later could not match its hash.
bool HasTag(std::string_view text) { return text.find("<%") != std::string_view::npos; }

// The contents of each `<name ...>...</name>` element; `skip_with_src`: leave out elements whose
// opening tag has a src attribute.
void ScanElements(std::string_view text, std::string_view folded, std::string_view name, bool skip_with_src,
                  std::vector<std::string>& out) {
  const std::string open = "<" + std::string(name);
  const std::string close = "</" + std::string(name);
  for (std::size_t at = folded.find(open); at != std::string_view::npos; at = folded.find(open, at + 1)) {
    const char after = at + open.size() < folded.size() ? folded[at + open.size()] : '\0';
    // The name must end here; otherwise a search for "style" would also take an element named
    // "styles".
    if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '\r') continue;
    const std::size_t body = folded.find('>', at);
    if (body == std::string_view::npos) return;
    const std::string_view opening = folded.substr(at, body - at);
    const std::size_t end = folded.find(close, body);
    if (end == std::string_view::npos) return;
    const std::string_view content = text.substr(body + 1, end - body - 1);
    const bool has_src = opening.find(" src=") != std::string_view::npos;
    if (!(skip_with_src && has_src) && !HasTag(content)) AddOnce(out, HashSource(content));
    // Resuming at the closing tag keeps an opening tag quoted inside a script from counting as an
    // element.
    at = end;
  }
}

}  // namespace

std::string HashSource(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  // The 32 digest bytes become 44 base64 characters, plus one byte for the NUL that
  // EVP_EncodeBlock appends and leaves out of its result.
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(size)) + "'";
}

InlineHashes FindInlineHashes(std::string_view text) {
  InlineHashes hashes;
  const std::string folded = AsciiLower(text);
  ScanElements(text, folded, "script", true, hashes.scripts);
  ScanElements(text, folded, "style", false, hashes.styles);
  // A value ends at the quote that opened it, so the other kind may occur inside. The leading
  // space in the pattern keeps out names such as data-style.
  for (const std::string_view quote : {"\"", "'"}) {
    const std::string attribute = " style=" + std::string(quote);
    for (std::size_t at = folded.find(attribute); at != std::string::npos; at = folded.find(attribute, at + 1)) {
      const std::size_t begin = at + attribute.size();
      const std::size_t end = folded.find(quote, begin);
      if (end == std::string::npos) break;
      const std::string_view value = text.substr(begin, end - begin);
      if (!HasTag(value)) AddOnce(hashes.style_attributes, HashSource(value));
    }
  }
  return hashes;
}

}  // namespace galvora::html
