// The request parameters "p", "r", "f" and "s" read from a URL query string.
#pragma once

#include <string_view>

namespace galvora::web {

struct RequestParams {
  int p = -1;  // page number, -1 the Home page
  int r = 1;   // rotation page parameters
  int f = 1;
  int s = 0;
};

// Reads the parameters from `query_string` ("p=2&r=1", a leading "?" is allowed). Names and
// values are percent-decoded and "+" reads as a blank. A value is a decimal integer with an
// optional sign and nothing else, within 32 bits; a parameter that is missing or whose value is
// not such an integer keeps its default. When a name occurs more than once, the first counts.
RequestParams ParseRequestParams(std::string_view query_string);

}  // namespace galvora::web
