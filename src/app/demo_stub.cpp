/*
 * Makes demo requests fail: EnsureDefaultDemo throws, and both commands ignore their arguments and
 * return 1.
 */
#include <stdexcept>

#include "app/commands.h"
#include "app/demo_files.h"

namespace galvora::app {
DemoFiles EnsureDefaultDemo() { throw std::runtime_error("demo not available yet"); }
int DemoDbCommand(const Args&) { return 1; }
int DemoScoreCommand(const Args&) { return 1; }
}  // namespace galvora::app
