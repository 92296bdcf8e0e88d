// The subcommands of galvora-live.
#pragma once

#include <string>
#include <vector>

namespace galvora::app {

using Args = std::vector<std::string>;

int ServeCommand(const Args& args);      // serve the page queue over HTTP, without the window
int DemoDbCommand(const Args& args);     // write the demo meet and its page queue
int DemoScoreCommand(const Args& args);  // enter the demo meet's missing routines, live
int PageCommand(const Args& args);       // write page entries for a queue file

}  // namespace galvora::app
