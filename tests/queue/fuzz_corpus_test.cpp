// Replays the fuzz corpus of the page entry targets.
#include <gtest/gtest.h>

#include "../../fuzz/targets/entry_builder_target.h"
#include "../../fuzz/targets/entry_fields_target.h"
#include "support/fuzz_replay.h"

namespace galvora::fuzz {
namespace {

using testing::ReplayFuzzCorpus;

TEST(FuzzCorpus, EntryFields) { ReplayFuzzCorpus("entry_fields", &EntryFieldsTarget); }
TEST(FuzzCorpus, EntryBuilder) { ReplayFuzzCorpus("entry_builder", &EntryBuilderTarget); }

}  // namespace
}  // namespace galvora::fuzz
