// The request parameters read from a URL query string: "p", "r", "f" and "s" of the result
// pages, and the spectators' additions "board", "qr", "find" and "format".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace galvora::web {

// What a request for "/" asks for. When several are named, the first of board, qr, find wins.
enum class RequestKind {
  kPage,   // the Home page or page "p"
  kBoard,  // "board" or "board=3,5,8": pages shown one after another on a hall screen
  kQr,     // "qr": the spectators' address as a QR code
  kFind,   // "find=TEXT": gymnasts whose name contains TEXT or whose number is TEXT
};

struct RequestParams {
  int p = -1;  // page number, -1 the Home page
  int r = 1;   // rotation page parameters
  int f = 1;
  int s = 0;
  RequestKind kind = RequestKind::kPage;
  // Board: the listed page numbers, each once, in the order given (at most kMaxBoardPages;
  // items that are not page numbers are left out; empty: every page of the queue), and "i",
  // which of them is shown.
  std::vector<int> board;
  int i = 0;
  // Find: the text, trimmed of blanks and cut to kMaxFindChars code points.
  std::string find;
  bool json = false;  // "format=json"
  // "events": the page's change stream (see EventStreams) instead of the page; the page is the
  // same as without it.
  bool events = false;
  // Board: rows and seconds per screen (0: the board's defaults), whether "r", "f" or "s" were
  // given (a rotation page then shows them instead of cycling), and "k", the step of a rotation
  // page's cycle.
  int rows = 0;
  int secs = 0;
  bool rotation_given = false;
  int k = 0;
};

inline constexpr int kMaxBoardRows = 100;
inline constexpr int kMinBoardSecs = 2;
inline constexpr int kMaxBoardSecs = 600;
inline constexpr int kMaxBoardStep = 99;  // "k": no plan has more squads or flights

inline constexpr std::size_t kMaxBoardPages = 100;
inline constexpr std::size_t kMaxFindChars = 64;

// Reads the parameters from `query_string` ("p=2&r=1", a leading "?" is allowed). Names and
// values are percent-decoded and "+" reads as a blank. A value is a decimal integer with an
// optional sign and nothing else, within 32 bits; a parameter that is missing or whose value is
// not such an integer keeps its default. When a name occurs more than once, the first counts.
// Page numbers in "board" are separated by commas.
RequestParams ParseRequestParams(std::string_view query_string);

}  // namespace galvora::web
