// Replays the fuzz corpus of the request parameter target.
#include <gtest/gtest.h>

#include "../../fuzz/targets/query_params_target.h"
#include "support/fuzz_replay.h"

namespace galvora::fuzz {
namespace {

TEST(FuzzCorpus, QueryParams) { testing::ReplayFuzzCorpus("query_params", &QueryParamsTarget); }

}  // namespace
}  // namespace galvora::fuzz
