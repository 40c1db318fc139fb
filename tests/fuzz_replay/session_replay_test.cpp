// The session fuzz target's inputs, replayed: see fuzz_replay.h.
#define LLVMFuzzerInitialize SessionFuzzInitialize
#define LLVMFuzzerTestOneInput SessionFuzzTestOneInput
#include "../../fuzz/session_fuzz.cpp"
#undef LLVMFuzzerInitialize
#undef LLVMFuzzerTestOneInput

#include "fuzz_replay.h"

namespace tavin {
namespace {

TEST(FuzzReplay, SessionInputsKeepEveryInvariant) {
  testing_support::ReplayCorpus("session", SessionFuzzInitialize, SessionFuzzTestOneInput);
}

}  // namespace
}  // namespace tavin
