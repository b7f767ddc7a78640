// One event loop and one Asio in the process: a library loaded as kvohost
// loads the plug-in posts to the host's loop, and its work runs on the host's
// loop thread, where the library's Asio sees that loop running.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/event_loop.h"
#include "loop_probe/loop_probe.h"

namespace kvo {
namespace {

TEST(LoopSharing, APostFromALoadedLibraryRunsOnTheHostsLoopThread) {
  const std::filesystem::path library = std::filesystem::path(KVO_BIN_DIR) / "libkvo_loop_probe.so";
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);  // as kvohost loads its plug-in
  ASSERT_NE(handle, nullptr) << ::dlerror();
  const auto probe = reinterpret_cast<test::LoopProbeFunction>(::dlsym(handle, test::kLoopProbeName));
  ASSERT_NE(probe, nullptr);

  EventLoop loop;
  std::thread host_thread([&] { loop.Run(); });
  const std::thread::id loop_thread = host_thread.get_id();
  test::LoopProbeResult result;
  std::promise<void> done;
  probe(loop, result, done);  // from this thread, not the loop's
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  loop.Stop();
  host_thread.join();

  EXPECT_EQ(result.thread, loop_thread);
  EXPECT_TRUE(result.running_in_this_thread);
  EXPECT_TRUE(result.dispatched_inline);
  ::dlclose(handle);
}

}  // namespace
}  // namespace kvo
