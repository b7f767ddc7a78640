#pragma once

#include <functional>
#include <thread>

#include "common/event_loop.h"
#include "kvohost/http/http_server.h"
#include "kvohost/site/host_site.h"
#include "kvohost/site/site_login.h"
#include "kvohost/site/site_roads.h"
#include "platform/host/local_host.h"
#include "plugin/hspi.h"

namespace kvo::test {

// The plug-in served over real HTTP on 127.0.0.1 in this process, as kvohost
// serves it: the host's web server and site in front of it on kvohost's
// roads (site_roads.h: the login, the plain files, each other request
// handed to the host thread), the host loop on a thread
// of its own. For the tests that need a frame to wait while another request
// comes in, that hold the host thread, or that drive a browser's slot over
// HTTP.
//
// The constructor starts the plug-in on the host thread (RegisterCallback,
// InitIO, then `started`), the server, and the thread; the destructor shuts
// the plug-in down on the host thread, stops the loop and joins its thread,
// then stops the server. The host, its loop and the plug-in outlive the rig.
class ServedPlugin {
 public:
  ServedPlugin(host::LocalHost& host, EventLoop& loop, plugin::hspi& plugin, const std::function<void()>& started = {});
  ~ServedPlugin();
  ServedPlugin(const ServedPlugin&) = delete;
  ServedPlugin& operator=(const ServedPlugin&) = delete;

  unsigned short Port() const { return port_; }
  // Runs `work` on the host thread and returns once it has run.
  void OnHost(const std::function<void()>& work);

 private:
  EventLoop& loop_;
  plugin::hspi& plugin_;
  host::HostSite site_;
  host::SiteLoginCheck login_;
  host::SiteRoads roads_;
  host::HttpServer server_;
  std::thread host_thread_;
  unsigned short port_ = 0;
};

}  // namespace kvo::test
