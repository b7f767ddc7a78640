#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/event_loop.h"
#include "platform/host/local_host.h"
#include "support/temp_folder.h"

namespace kvo::test {

// The real host stand-in on a fresh temporary host folder, on this thread's
// loop. The host is made on first use, so that a test can prepare the
// folder's files before it reads them. Area fixtures derive from this one.
class HostFixture : public ::testing::Test {
 protected:
  HostFixture();
  ~HostFixture() override;

  host::LocalHost& Host();

  // Saves a plug-in setting ("Corvane" in "kvoMusic.ini").
  void SetSetting(const std::string& key, const std::string& value);

  // The host log's lines as "source<TAB>message", without the time stamp.
  std::vector<std::string> LogLines() const;
  // The messages of the lines with that source, in order.
  std::vector<std::string> Messages(const std::string& source) const;
  // Whether a line of that source carries exactly that message.
  bool Logged(const std::string& source, const std::string& message) const;
  // Whether a line of that source carries a message that starts with `prefix`.
  bool LoggedStarting(const std::string& source, const std::string& prefix) const;

  TempFolder folder_{"host"};
  std::filesystem::path home_ = folder_.Path();
  EventLoop loop_;
  std::unique_ptr<host::LocalHost> host_;
};

}  // namespace kvo::test
