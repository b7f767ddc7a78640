// kvohost's HTTP server at the process's limit of open files, in a child
// process of its own (a death test) whose every descriptor is taken.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/file_descriptor.h"
#include "kvohost/http/http_server.h"
#include "kvohost/site/host_site.h"
#include "kvohost/site/static_files.h"
#include "support/http_get.h"
#include "support/temp_folder.h"

namespace kvo::host {
namespace {

using namespace std::chrono_literals;

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the server with every descriptor taken; returns what went wrong,
// empty when nothing did.
std::string ServeWithNoDescriptorLeft() {
  const rlimit low{256, 256};
  if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return "cannot lower the limit";
  const test::TempFolder folder("open-files");
  folder.Write("a.txt", "some text");
  HttpServer server("127.0.0.1", 0, [&](const HttpRequest& request) { return ServeFile(folder.Path(), request); });
  server.Start();
  test::HttpConnection kept(server.Port());
  if (kept.Get("/a.txt").body != "some text") return "no first answer";

  std::vector<FileDescriptor> taken;
  for (;;) {
    FileDescriptor fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) break;
    taken.push_back(std::move(fd));
  }
  const auto release = [&] { taken.clear(); };
  // The file is there: it cannot be opened just now.
  const test::HttpReply unavailable = kept.Get("/a.txt");
  if (unavailable.status != 503) {
    release();
    return "a file that cannot be opened for lack of descriptors got " + std::to_string(unavailable.status);
  }
  // A newcomer waits in the listen queue while no descriptor is free, and
  // the server waits with it instead of trying again and again.
  taken.pop_back();
  test::HttpConnection newcomer(server.Port());
  newcomer.Send("/a.txt");
  const double before = CpuSeconds();
  std::this_thread::sleep_for(1s);
  const double spent = CpuSeconds() - before;
  release();
  if (spent > 0.3) return "the server spent " + std::to_string(spent) + " s of processor in 1 s of failed accepts";
  const test::HttpReply served = newcomer.Receive();
  if (served.body != "some text") {
    return "the newcomer got " + std::to_string(served.status) + " once descriptors were free";
  }
  return {};
}

TEST(OpenFilesLimitTest, WithNoDescriptorLeftTheServerWaitsAndFilesGet503) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failure = ServeWithNoDescriptorLeft();
        std::fputs(failure.c_str(), stderr);
        std::exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace kvo::host
