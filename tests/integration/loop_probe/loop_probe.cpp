/*
 * Gives ProbeLoop an unmangled entry that dlsym can find.
 */
#include "loop_probe.h"

// Must match kLoopProbeName and LoopProbeFunction by hand: dlsym checks no signature.
extern "C" __attribute__((visibility("default"))) void kvoLoopProbe(kvo::EventLoop& loop,
                                                                    kvo::test::LoopProbeResult& result,
                                                                    std::promise<void>& done) {
  kvo::test::ProbeLoop(loop, result, done);
}
