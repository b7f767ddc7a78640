#include "loop_probe.h"

#include "common/asio.h"
#include "common/event_loop.h"

namespace kvo::test {

// In a static library of its own, as the plug-in's code is: what the linker
// does with the Asio and loop symbols of such libraries is what is probed.
void ProbeLoop(EventLoop& loop, LoopProbeResult& result, std::promise<void>& done) {
  loop.Post([&loop, &result, &done] {
    result.thread = std::this_thread::get_id();
    boost::asio::io_context& context = loop.Context();
    result.running_in_this_thread = context.get_executor().running_in_this_thread();
    bool ran = false;
    boost::asio::dispatch(context, [&ran] { ran = true; });
    result.dispatched_inline = ran;
    done.set_value();
  });
}

}  // namespace kvo::test
