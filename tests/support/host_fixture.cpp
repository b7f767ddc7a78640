/*
 * Gives a test a host of its own on a temporary folder and answers questions about its log.
 * SetSetting goes through Host(), and so makes the host if there is none yet. The log queries read
 * the file anew on each call, so they see what was written since the last one.
 */
#include "support/host_fixture.h"

#include <algorithm>

#include "support/host_log.h"

namespace kvo::test {

HostFixture::HostFixture() {
  host::LocalHost::CreateHostFolder(home_);
  loop_.SentQueue().BindToCurrentThread();
}

// The host goes first, while the loop and the folder it was made with are still there.
HostFixture::~HostFixture() { host_.reset(); }

host::LocalHost& HostFixture::Host() {
  if (!host_) host_ = std::make_unique<host::LocalHost>(home_, loop_, host::LocalHost::Options{false});
  return *host_;
}

void HostFixture::SetSetting(const std::string& key, const std::string& value) {
  Host().SaveINISetting("Corvane", key, value, "kvoMusic.ini");
}

std::vector<std::string> HostFixture::LogLines() const { return HostLogLines(home_ / "Logs" / "host.log"); }

std::vector<std::string> HostFixture::Messages(const std::string& source) const {
  return MessagesFrom(LogLines(), source);
}

bool HostFixture::Logged(const std::string& source, const std::string& message) const {
  const auto messages = Messages(source);
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

bool HostFixture::LoggedStarting(const std::string& source, const std::string& prefix) const {
  const auto messages = Messages(source);
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string& message) { return message.rfind(prefix, 0) == 0; });
}

}  // namespace kvo::test
