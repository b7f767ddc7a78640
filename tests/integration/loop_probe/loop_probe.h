#pragma once

// A library loaded as the host loads its plug-in, that reports how it sees
// the host's loop.

#include <future>
#include <thread>

namespace kvo {
class EventLoop;
}

namespace kvo::test {

struct LoopProbeResult {
  std::thread::id thread;               // where the posted work ran
  bool running_in_this_thread = false;  // the library's Asio sees the loop running there
  bool dispatched_inline = false;       // a dispatch from there ran at once
};

// Posts work to the loop from the calling thread; the work fills `result`
// and sets `done`.
void ProbeLoop(EventLoop& loop, LoopProbeResult& result, std::promise<void>& done);

// The library's entry (kLoopProbeName), which calls ProbeLoop.
using LoopProbeFunction = void (*)(EventLoop& loop, LoopProbeResult& result, std::promise<void>& done);
inline constexpr const char* kLoopProbeName = "kvoLoopProbe";

}  // namespace kvo::test
