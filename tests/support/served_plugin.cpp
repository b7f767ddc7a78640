/*
 * Brings a plug-in up behind the host's HTTP server and takes it down again. Start-up is queued on
 * the loop before its thread exists, so it is the first work posted here that the thread runs,
 * while the constructor polls for a port.
 */
#include "support/served_plugin.h"

#include <chrono>

namespace kvo::test {

ServedPlugin::ServedPlugin(host::LocalHost& host, EventLoop& loop, plugin::hspi& plugin,
                           const std::function<void()>& started)
    : loop_(loop),
      plugin_(plugin),
      site_(host, &plugin),
      login_(host.Home() / "Config", ini::Notifications::kTold),
      roads_(loop, login_, host.Home() / "html"),
      server_("127.0.0.1", 0, roads_.Worker(), roads_.With({})) {
  roads_.SetSite(site_);
  loop_.Post([this, &host, started] {
    plugin_.RegisterCallback(host);
    plugin_.InitIO(0);
    if (started) started();
    server_.Start();
  });
  host_thread_ = std::thread([this] { loop_.Run(); });
  while (server_.Port() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  port_ = server_.Port();
}

ServedPlugin::~ServedPlugin() {
  // Needs the loop still running, so it comes before Stop.
  loop_.Send([this] { plugin_.ShutdownIO(); });
  loop_.Stop();
  host_thread_.join();
  server_.Stop();
}

void ServedPlugin::OnHost(const std::function<void()>& work) { loop_.Send(work); }

}  // namespace kvo::test
