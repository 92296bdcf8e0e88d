// Fictional names for the demo meet: gymnasts, clubs and national teams.
#pragma once

#include <string>
#include <vector>

namespace galvora::demo {

const std::vector<std::string>& WomenFirstNames();  // includes "Zoë" and "Łucja"
const std::vector<std::string>& MenFirstNames();
const std::vector<std::string>& LastNames();        // includes "O'Connor" and "Müller"

// A name pair whose "first last" text is longer than 29 characters (each part fits its column).
inline const char* kLongFirstName = "Anastasia-Maria";
inline const char* kLongLastName = "Vandenberghe-Kowalczyk";

struct ClubName {
  std::string official_name;  // at most 40 characters
  std::string short_name;     // at most 20 characters
};

// `count` distinct clubs: a fixed list first (with "&", an apostrophe and accents), then
// generated place-and-kind names.
std::vector<ClubName> ClubNames(int count);

struct Nation {
  std::string code;       // country code, 3 letters
  std::string continent;  // team code of the continent
  std::string official_name;
  std::string short_name;
};

// The nations of the international meet; the first is the host country.
const std::vector<Nation>& Nations();

}  // namespace galvora::demo
