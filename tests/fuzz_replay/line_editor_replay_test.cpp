// The line editor fuzz target's inputs, replayed: see fuzz_replay.h.
#define LLVMFuzzerInitialize LineEditorFuzzInitialize
#define LLVMFuzzerTestOneInput LineEditorFuzzTestOneInput
#include "../../fuzz/line_editor_fuzz.cpp"
#undef LLVMFuzzerInitialize
#undef LLVMFuzzerTestOneInput

#include "fuzz_replay.h"

namespace tavin {
namespace {

TEST(FuzzReplay, LineEditorInputsKeepEveryInvariant) {
  testing_support::ReplayCorpus("line_editor", LineEditorFuzzInitialize,
                                LineEditorFuzzTestOneInput);
}

}  // namespace
}  // namespace tavin
