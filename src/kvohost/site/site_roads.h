#pragma once

#include <filesystem>

#include "kvohost/http/http_server.h"

namespace kvo {
class EventLoop;
}  // namespace kvo

namespace kvo::host {

class HostSite;
class SiteLoginCheck;

// The web server's three roads to the host's site: on the server's own
// thread (Quick: a login refused from what is remembered, and the plain
// files the trust rule admits), on a worker (WorkerAnswer: a password to
// check first), and on the host thread (AskHost: everything else, as a sent
// message nobody waits for, answered by HostSite::Handle). The site is set
// before the server starts; the roads are taken on the server's threads.
class SiteRoads {
 public:
  SiteRoads(EventLoop& loop, SiteLoginCheck& login, std::filesystem::path web_root);
  SiteRoads(const SiteRoads&) = delete;
  SiteRoads& operator=(const SiteRoads&) = delete;

  void SetSite(HostSite& site) noexcept { site_ = &site; }

  // `options` with the quick handler, the forward and the body limit of
  // these roads; and the workers' handler.
  HttpServer::Options With(HttpServer::Options options);
  HttpServer::Handler Worker();

  HttpServer::Quick Quick(HttpRequest& request);
  HttpAnswer WorkerAnswer(HttpRequest request);
  void AskHost(HttpRequest&& request, HttpServer::Reply reply);

 private:
  EventLoop& loop_;
  SiteLoginCheck& login_;
  std::filesystem::path web_root_;
  HostSite* site_ = nullptr;
};

}  // namespace kvo::host
