// Replays the fuzz corpus of the template target.
#include <gtest/gtest.h>

#include "../../fuzz/targets/template_target.h"
#include "support/fuzz_replay.h"

namespace galvora::fuzz {
namespace {

TEST(FuzzCorpus, Template) { testing::ReplayFuzzCorpus("template", &TemplateTarget); }

}  // namespace
}  // namespace galvora::fuzz
