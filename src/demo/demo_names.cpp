// Fictional name lists.
#include "demo/demo_names.h"

#include <utility>

namespace galvora::demo {

// Built on the first call and shared by reference for the rest of the program. Rng::pick chooses
// by index modulo the list size, so adding, removing or moving a name changes what a seed draws
// from the list; such an edit needs a higher kDemoVersion.
const std::vector<std::string>& WomenFirstNames() {
  static const std::vector<std::string> names = {
      "Emma",   "Olivia", "Ava",     "Sophia", "Mia",   "Isabella", "Zoë",    "Łucja",
      "Chloé",  "Amelia", "Harper",  "Evelyn", "Grace", "Lily",     "Nora",   "Hannah",
      "Maya",   "Ingrid", "Saoirse", "Elena",  "Ruby",  "Freya",    "Naomi",  "Leah"};
  return names;
}

const std::vector<std::string>& MenFirstNames() {
  static const std::vector<std::string> names = {
      "Liam",  "Noah",  "Oliver", "Elijah", "James", "Lucas", "Mateo", "Søren",
      "José",  "Björn", "Ethan",  "Henry",  "Owen",  "Caleb", "Jonah", "Felix",
      "Kenji", "Rafael", "Tomás", "Arjun"};
  return names;
}

// The header promises "O'Connor" and "Müller" in this list, so both have to survive an edit.
const std::vector<std::string>& LastNames() {
  static const std::vector<std::string> names = {
      "Smith",    "Johnson", "Williams", "Brown",   "Garcia",   "Miller", "Davis",   "Rodriguez",
      "Martinez", "O'Connor", "Müller",  "Kowalski", "Nguyen",  "Kim",    "Patel",   "Thompson",
      "White",    "Harris",  "Clark",    "Lewis",   "Walker",   "Young",  "Allen",   "Wright",
      "Scott",    "Hill",    "Green",    "Adams",   "Baker",    "Novák",  "Dubois",  "Sato",
      "Lindqvist", "Okafor", "Rossi",    "Fernández"};
  return names;
}

// The index alone decides a name, so a larger count appends clubs and leaves the earlier ones as
// they were. After the 12 fixed clubs, 16 places times 8 kinds give 128 more, and then a number
// keeps repeated pairs distinct. A count of zero or less gives an empty list.
std::vector<ClubName> ClubNames(int count) {
  static const std::vector<ClubName> fixed = {
      {"Riverside Gymnastics Academy", "Riverside"},
      {"Smith & Jones Gymnastics Club", "Smith & Jones"},
      {"O'Brien's Tumbling Academy", "O'Brien's"},
      {"Académie Étoile de Gymnastique", "Étoile"},
      {"Northgate Flyers Gymnastics", "Northgate"},
      {"Summit Peak Athletics", "Summit Peak"},
      {"Lakeshore Gym & Dance", "Lakeshore"},
      {"Cedar Valley Gymnastics", "Cedar Valley"},
      {"Harbor Lights Gymnastics Center", "Harbor Lights"},
      {"Golden Oak Gymnastics", "Golden Oak"},
      {"Bright Star Tumblers", "Bright Star"},
      {"Westfield Youth Gymnastics", "Westfield"},
  };
  // The longest place has 11 characters and the longest abbreviation 4. With the space that makes
  // 16, which leaves 4 of the 20 characters of a short name for the round number.
  static const std::vector<std::string> places = {
      "Maple Grove", "Stonebridge", "Fairhaven", "Oakridge", "Silver Lake", "Pine Hollow",
      "Brookside",   "Elm Creek",   "Highland",  "Kingsport", "Willow Bend", "Redcliff",
      "Ashford",     "Bayview",     "Clearwater", "Foxhill"};
  // Kinds with the distinct abbreviations used in short names.
  static const std::vector<std::pair<std::string, std::string>> kinds = {
      {"Gymnastics", "Gym"}, {"Tumblers", "Tum"}, {"Flyers", "Fly"},   {"Gym Club", "GC"},
      {"Athletics", "Ath"},  {"Twisters", "Twi"}, {"Aerials", "Aer"}, {"Academy", "Acad"}};
  std::vector<ClubName> out;
  for (int i = 0; i < count; ++i) {
    if (i < static_cast<int>(fixed.size())) {
      out.push_back(fixed[static_cast<size_t>(i)]);
      continue;
    }
    const int g = i - static_cast<int>(fixed.size());
    const auto& place = places[static_cast<size_t>(g) % places.size()];
    // The kind moves on only after all 16 places are used: g = 0 is "Maple Grove Gymnastics", g =
    // 16 is "Maple Grove Tumblers".
    const auto& kind = kinds[(static_cast<size_t>(g) / places.size()) % kinds.size()];
    // Stays 0 for the first 128 generated clubs. At i = 140, g is 128 and the pairs start again,
    // so round is 1 and the name becomes "Maple Grove Gymnastics 2".
    const int round = g / static_cast<int>(places.size() * kinds.size());
    std::string official = place + " " + kind.first;
    std::string short_name = place + " " + kind.second;
    if (round > 0) {
      official += " " + std::to_string(round + 1);
      short_name += " " + std::to_string(round + 1);
    }
    out.push_back({official, short_name});
  }
  return out;
}

// The order matters: the first entry is taken as the host country, so new nations belong after it.
const std::vector<Nation>& Nations() {
  static const std::vector<Nation> nations = {
      {"USA", "AME", "United States National Team", "United States"},
      {"CAN", "AME", "Canada National Team", "Canada"},
      {"BRA", "AME", "Brazil National Team", "Brazil"},
      {"GBR", "EUR", "Great Britain National Team", "Great Britain"},
      {"FRA", "EUR", "France National Team", "France"},
      {"GER", "EUR", "Germany National Team", "Germany"},
      {"ITA", "EUR", "Italy National Team", "Italy"},
      {"NED", "EUR", "Netherlands National Team", "Netherlands"},
      {"ROU", "EUR", "Romania National Team", "Romania"},
      {"JPN", "ASI", "Japan National Team", "Japan"},
      {"KOR", "ASI", "Korea National Team", "Korea"},
      {"AUS", "OCE", "Australia National Team", "Australia"},
  };
  return nations;
}

}  // namespace galvora::demo
