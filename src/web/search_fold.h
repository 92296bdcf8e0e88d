// Text as the search compares it: every letter without case or accents ("MÜLLER", "Müller" and
// "Muller" read "muller", "Łucja" reads "lucja", "Straße" reads "strasse"), by ICU's Latin-ASCII
// and lower-case transforms. Safe to call from many threads at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace galvora::web {

// `text` (UTF-8; bytes that are not UTF-8 read as U+FFFD) folded for comparison.
std::string FoldForSearch(std::string_view text);

// The words of folded text: runs of characters between blanks.
std::vector<std::string> SearchWords(std::string_view folded);

}  // namespace galvora::web
