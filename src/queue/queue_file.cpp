/*
 * Loads and saves page queues as text, one entry per line, and decides whether an entry is
 * acceptable. Reading passes each line that is neither blank nor a comment through CheckEntry and
 * stops at the first problem, so a caller gets the whole queue or an exception. Writing checks
 * only for line breaks, since one would split an entry in two when read back.
 */
#include "queue/queue_file.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>

#include "queue/entry.h"

namespace galvora::queue {
namespace {

// Reports just the first field that fails, by its number, and returns an empty text when all
// parse. Exceptions other than std::invalid_argument pass through to the caller.
std::string CheckInts(std::string_view entry, std::initializer_list<int> fields) {
  for (const int n : fields) {
    try {
      ParseEntryInt(EntryField(entry, n));
    } catch (const std::invalid_argument& e) {
      return "field " + std::to_string(n) + ": " + e.what();
    }
  }
  return {};
}

// The title when it holds a bracket: the text before the first "][Kind]" of a known kind.
std::string BracketedTitle(std::string_view entry) {
  if (!entry.starts_with('[')) return {};
  for (const std::string_view kind : {kEventsKind, kTeamKind, kRotationsKind}) {
    // In "[Finals [A]][Events]" the match is at index 11, so the title is the 10 characters
    // "Finals [A]", which holds brackets and is returned. The entry starts with '[', so a match is
    // at index 1 or later and at - 1 can't wrap around.
    const std::size_t at = entry.find("][" + std::string(kind) + "]");
    if (at == std::string_view::npos) continue;
    const std::string_view title = entry.substr(1, at - 1);
    if (title.find_first_of("[]") != std::string_view::npos) return std::string(title);
  }
  return {};
}

}  // namespace

std::string CheckEntry(std::string_view entry) {
  // This runs before the kind is read, so a bracket in the title is reported as such and not as an
  // unknown kind.
  if (const std::string title = BracketedTitle(entry); !title.empty())
    return "the page title '" + title + "' contains '[' or ']', which a page entry cannot hold";
  const std::string kind = EntryField(entry, 2);
  if (kind == kEventsKind) {
    namespace f = events_field;
    return CheckInts(entry, {f::kSelector, f::kEventGroup, f::kPlaces, f::kMeet1, f::kMeet2, f::kMeet3,
                             f::kMeet4, f::kTwoScore, f::kNumJudges});
  }
  if (kind == kTeamKind) {
    namespace f = team_field;
    return CheckInts(entry, {f::kEventGroup, f::kScoresToCount, f::kTeamIdColumn, f::kPlaces, f::kDesignate,
                             f::kAaScoresToCount, f::kMeet1, f::kTwoScore, f::kNumEvents});
  }
  if (kind == kRotationsKind) {
    namespace f = rotations_field;
    return CheckInts(entry, {f::kEventGroup, f::kMeet1});
  }
  return "the page kind '" + kind + "' is not Events, Team or Rotations";
}

std::vector<std::string> ReadQueueFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("Cannot read the page queue file " + path.string());
  std::vector<std::string> entries;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // getline removes only the '\n', so a file with CRLF line ends may leave a '\r' that would
    // otherwise become part of the entry.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    // Skipped lines still advance number, so the reported position matches the file. Indented '#'
    // lines count as comments too.
    if (first == std::string::npos || line[first] == '#') continue;
    const std::string problem = CheckEntry(line);
    if (!problem.empty())
      throw std::runtime_error(path.string() + ":" + std::to_string(number) + ": " + problem);
    entries.push_back(line);
  }
  return entries;
}

void WriteQueueFile(const std::filesystem::path& path, const std::vector<std::string>& entries,
                    std::string_view comment) {
  for (const auto& entry : entries) {
    if (entry.find_first_of("\r\n") != std::string::npos)
      throw std::runtime_error("A page entry holds a line break and cannot be written to " + path.string());
  }
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!comment.empty()) out << "# " << comment << '\n';
    for (const auto& entry : entries) out << entry << '\n';
    if (!out) throw std::runtime_error("Cannot write " + temp.string());
  }
  std::filesystem::rename(temp, path);
}

}  // namespace galvora::queue
