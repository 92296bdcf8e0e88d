#include "web/search_fold.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace galvora::web {
namespace {

// Decomposed accents removed, the remaining Latin letters spelt in ASCII, then lower case.
constexpr char kRules[] = "NFKD; [:Nonspacing Mark:] Remove; Latin-ASCII; Any-Lower; NFC";

const icu::Transliterator& Folder() {
  // One per thread: a transform keeps no state between calls, but ICU does not promise that
  // one object may be used by several threads at once.
  thread_local const std::unique_ptr<icu::Transliterator> folder = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(kRules), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !made) throw std::runtime_error("ICU transform not available: " + std::string(kRules));
    return made;
  }();
  return *folder;
}

}  // namespace

std::string FoldForSearch(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  Folder().transliterate(unicode);
  std::string folded;
  unicode.toUTF8String(folded);
  return folded;
}

std::vector<std::string> SearchWords(std::string_view folded) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < folded.size()) {
    const std::size_t start = folded.find_first_not_of(" \t\n\r\f\v", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(folded.find_first_of(" \t\n\r\f\v", start), folded.size());
    words.emplace_back(folded.substr(start, end - start));
    at = end;
  }
  return words;
}

}  // namespace galvora::web
