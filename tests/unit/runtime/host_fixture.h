/*
 * Gives each test a local host working in its own temporary folder, with an event loop bound to
 * the test's thread. The host is made on first use and torn down before its folder is deleted; the
 * log helpers read what it wrote to disk.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/event_loop.h"
#include "common/text.h"
#include "platform/host/local_host.h"

namespace kvo::runtime {

// A real host stand-in on a fresh temporary host folder, on this thread's loop.
class HostFixture : public ::testing::Test {
 protected:
  HostFixture() {
    // The random number and process id keep test processes running side by side out of each
    // other's folders.
    home_ = std::filesystem::temp_directory_path() /
            ("kvo-runtime-" + std::to_string(std::random_device{}()) + "-" + std::to_string(::getpid()));
    host::LocalHost::CreateHostFolder(home_);
    loop_.SentQueue().BindToCurrentThread();
  }
  ~HostFixture() override {
    // The host goes first, while its folder and loop_ still exist. The error code keeps a failed
    // removal from throwing out of the destructor.
    host_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  host::LocalHost& Host() {
    // Made on the first call, so a test can put files into home_ before the host starts.
    if (!host_) host_ = std::make_unique<host::LocalHost>(home_, loop_, host::LocalHost::Options{false});
    return *host_;
  }

  void SetSetting(const std::string& key, const std::string& value) {
    Host().SaveINISetting("Corvane", key, value, "kvoMusic.ini");
  }

  // The host log's lines as "source<TAB>message", without the time stamp.
  std::vector<std::string> LogLines() {
    std::ifstream in(home_ / "Logs" / "host.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      const auto tab = line.find('\t');
      // Cuts at the first tab only, so later tabs stay; a line without one is kept whole.
      lines.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return lines;
  }

  bool Logged(const std::string& source, const std::string& message) {
    for (const auto& line : LogLines()) {
      if (line == source + "\t" + message) return true;
    }
    return false;
  }

  std::filesystem::path home_;
  EventLoop loop_;
  std::unique_ptr<host::LocalHost> host_;
};

}  // namespace kvo::runtime
