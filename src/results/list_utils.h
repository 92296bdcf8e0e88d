// Small list helpers shared by the individual and team rankings: taking items off a
// comma-separated list, descending sorts of score arrays, and the tie-code walk.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace galvora::results {

// Takes the first item off a comma-separated list. False when the list is empty. Otherwise
// item is the text before the first "," and the list loses that text and the comma; without
// a comma, item is the whole list and the list becomes empty.
bool NextListItem(std::string_view& list, std::string_view& item);

// True for a non-empty comma-separated list of single-quoted SQL string literals, each
// embedded quote doubled and nothing else around them: 'A','O''1'. Such a list is safe to
// place inside "in (...)".
bool IsQuotedLiteralList(std::string_view list);

// True for a non-empty comma-separated list of decimal integers, each with an optional
// leading sign and nothing else around them: 12,-1,+3.
bool IsIntegerList(std::string_view list);

// Selection sort from highest to lowest: for each position, the largest remaining value
// (the first of equal largest values) is swapped into it.
void SortDescending(std::span<double> values);

// True when the first n values of a and b are equal. Throws std::out_of_range when either
// holds fewer than n values.
bool SameValues(std::span<const double> a, std::span<const double> b, std::size_t n);

// Tie codes of ranked records:
//   1  tied with the next record on the score only
//   2  tied with the next record on the score and the tie values
//   3  tied with the previous record on everything and with the next on the score only
//  -1, -2, -3  the previous record carried 1, 2 or 3 and this one is not tied with the next
//   0  none of these
// One step of the walk: the code of this record from the previous record's code.
int NextTieCode(int previous_code, bool same_score_as_next, bool same_tie_values_as_next);

// The mark shown for a tie code: " " for 0, "T" for 1, -1 and -3, "*" for 2, -2 and 3.
std::string_view TieMarkFor(int code);

// Walks count ranked records from the first. same_score(i) and same_ties(i) tell whether
// record i equals record i + 1 on the score and on the tie values (asked only when
// i + 1 < count, same_ties only after same_score held). write(i, code, mark) receives the
// result for record i.
template <typename SameScore, typename SameTies, typename Write>
void MarkTies(std::size_t count, SameScore&& same_score, SameTies&& same_ties, Write&& write) {
  int code = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const bool score = i + 1 < count && same_score(i);
    const bool ties = score && same_ties(i);
    code = NextTieCode(code, score, ties);
    write(i, code, TieMarkFor(code));
  }
}

}  // namespace galvora::results
