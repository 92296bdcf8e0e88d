// Page entries: one queued result page as a string of bracketed fields "[title][kind]...",
// the field numbers of the three page kinds, and reading fields back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace galvora::queue {

// Page kinds (field 2).
inline constexpr std::string_view kEventsKind = "Events";
inline constexpr std::string_view kTeamKind = "Team";
inline constexpr std::string_view kRotationsKind = "Rotations";

// Field numbers of an [Events] entry (individual rankings).
namespace events_field {
inline constexpr int kTitle = 1;
inline constexpr int kKind = 2;
inline constexpr int kEventChoice = 3;     // the apparatus choice as shown: a name, "AA" or "Meet"
inline constexpr int kSelector = 4;        // -3 Team, -2 Meet, -1 AA, otherwise the apparatus number
inline constexpr int kEventGroup = 5;      // Events.EventID
inline constexpr int kLevels = 6;          // value list, form 1
inline constexpr int kGyms = 7;            // value list, form 0
inline constexpr int kSessions = 8;        // value list, form 1
inline constexpr int kLatestDates = 9;     // date list
inline constexpr int kEarliestDates = 10;  // date list
inline constexpr int kPlaces = 11;         // places to show, "0" = all
inline constexpr int kFaRule = 12;         // foreign athletes cannot take a place
inline constexpr int kNcaa = 13;
inline constexpr int kMeet1 = 14;  // MeetIDs of meets 1 to 4, "-1" for an unused meet
inline constexpr int kMeet2 = 15;
inline constexpr int kMeet3 = 16;
inline constexpr int kMeet4 = 17;
inline constexpr int kWeight1 = 18;  // weights of meets 1 to 4, "0.00" for an unused meet
inline constexpr int kWeight2 = 19;
inline constexpr int kWeight3 = 20;
inline constexpr int kWeight4 = 21;
inline constexpr int kOnlyTwoAttempts = 22;
inline constexpr int kTwoScore = 23;        // the two-attempt apparatus
inline constexpr int kScoreMethod1 = 24;    // meet 1 scores by method 1
inline constexpr int kInternational = 25;   // meet 1 uses the international style
inline constexpr int kScoreMethod2 = 26;    // meet 1 scores by method 2
inline constexpr int kNumJudges = 27;
inline constexpr int kMeetName1 = 28;  // names of meets 1 to 4, "-1" for an unused meet
inline constexpr int kMeetName2 = 29;
inline constexpr int kMeetName3 = 30;
inline constexpr int kMeetName4 = 31;
inline constexpr int kExhibition = 32;  // include exhibition athletes
inline constexpr int kUseDBonus = 33;   // meet 1 uses the difficulty bonus
inline constexpr int kCount = 33;

// Field of meet m (1 to 4).
constexpr int MeetField(int m) { return kMeet1 + m - 1; }
constexpr int WeightField(int m) { return kWeight1 + m - 1; }
constexpr int MeetNameField(int m) { return kMeetName1 + m - 1; }
}  // namespace events_field

// Field numbers of a [Team] entry (team rankings).
namespace team_field {
inline constexpr int kTitle = 1;
inline constexpr int kKind = 2;
inline constexpr int kEventGroup = 3;
inline constexpr int kLevels = 4;           // value list, form 1
inline constexpr int kSessions = 5;         // value list, form 1
inline constexpr int kLatestDates = 6;      // date list
inline constexpr int kEarliestDates = 7;    // date list
inline constexpr int kScoresToCount = 8;    // "0" = all
inline constexpr int kTeamIdColumn = 9;     // 1, 2, 3 for Team1..Team3, -1 for none
inline constexpr int kAlwaysEmpty = 10;
inline constexpr int kShowGymnasts = 11;
inline constexpr int kPlaces = 12;          // "0" = all
inline constexpr int kNcaa = 13;
inline constexpr int kTeamIds = 14;         // value list, form 1
inline constexpr int kDesignate = 15;       // 0 by gym, 1 by ID, 2 by AA
inline constexpr int kAaScoresToCount = 16; // "0" = all
inline constexpr int kAlwaysZero = 17;
inline constexpr int kMeet1 = 18;
inline constexpr int kTwoScore = 19;
inline constexpr int kNumEvents = 20;
inline constexpr int kScoreMethod1 = 21;
inline constexpr int kInternational = 22;
inline constexpr int kCount = 22;
}  // namespace team_field

// Field numbers of a [Rotations] entry (rotation status).
namespace rotations_field {
inline constexpr int kTitle = 1;
inline constexpr int kKind = 2;
inline constexpr int kEventGroup = 3;
inline constexpr int kLevels = 4;         // value list, form 1
inline constexpr int kSessions = 5;       // value list, form 1
inline constexpr int kLatestDates = 6;    // date list
inline constexpr int kEarliestDates = 7;  // date list
inline constexpr int kMeet1 = 8;
inline constexpr int kNcaa = 9;
inline constexpr int kShowGym = 10;
inline constexpr int kScoreMethod1 = 11;
inline constexpr int kInternational = 12;
inline constexpr int kBySquad = 13;
inline constexpr int kAllSessions = 14;   // value list, form 2, whatever the selection state
inline constexpr int kUseDBonus = 15;
inline constexpr int kCount = 15;
}  // namespace rotations_field

// Field n (from 1): the text between the n-th "[" of the whole string and the first "]" after
// it. Empty when the string has fewer than n "[", when no "]" follows, or when n < 1.
std::string EntryField(std::string_view entry, int n);

// Every field at once: element i is EntryField(entry, i + 1), one element per "[".
std::vector<std::string> EntryFields(std::string_view entry);

// True only when field n is exactly "1".
bool EntryFlag(std::string_view entry, int n);

// Field n as an integer (ParseEntryInt).
int EntryInt(std::string_view entry, int n);

// A decimal integer with an optional sign and nothing around it, within 32 bits; throws
// std::invalid_argument("'abc' is not a valid integer value") otherwise.
int ParseEntryInt(std::string_view text);

}  // namespace galvora::queue
