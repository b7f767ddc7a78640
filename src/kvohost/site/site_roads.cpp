#include "kvohost/site/site_roads.h"

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/event_loop.h"
#include "kvohost/site/host_site.h"
#include "kvohost/site/site_login.h"
#include "kvohost/site/static_files.h"

namespace kvo::host {
namespace {

std::optional<std::string> Authorization(const HttpRequest& request) {
  const auto header = request.headers.find("Authorization");
  return header == request.headers.end() ? std::nullopt : std::optional<std::string>(header->second);
}

}  // namespace

SiteRoads::SiteRoads(EventLoop& loop, SiteLoginCheck& login, std::filesystem::path web_root)
    : loop_(loop), login_(login), web_root_(std::move(web_root)) {}

HttpServer::Options SiteRoads::With(HttpServer::Options options) {
  options.quick = [this](HttpRequest& request) { return Quick(request); };
  options.forward = [this](HttpRequest&& request, HttpServer::Reply&& reply) {
    AskHost(std::move(request), std::move(reply));
  };
  options.body_limit = FormLimit;
  // The login's settings are told changed by the server's thread, so that
  // a check looks at no file until they are.
  options.watched.push_back({login_.SettingsDescriptor(), [this] { login_.SettingsTold(); }});
  return options;
}

HttpServer::Handler SiteRoads::Worker() {
  return [this](HttpRequest request) { return WorkerAnswer(std::move(request)); };
}

HttpServer::Quick SiteRoads::Quick(HttpRequest& request) {
  // A request for the host without a login to check (a browser sends none
  // until the site asks for one): the host thread decides whether the site
  // asks for one (HostSite::Handle), from the settings it keeps, which it
  // looks at once for all the requests it takes together.
  if (!request.headers.contains("Authorization") && !IsPlainFileRequest(request)) return {};
  const auto outcome = login_.QuickCheck(Authorization(request), request.remote_address);
  if (!outcome) return {std::nullopt, true};  // a password to check: on a worker
  if (!outcome->allowed) return {LoginRequired()};
  request.login_checked = true;
  request.auth_user = outcome->user;
  if (site_->ServesWithoutHost(request)) return {ServeFile(web_root_, request)};
  return {};
}

HttpAnswer SiteRoads::WorkerAnswer(HttpRequest request) {
  if (!request.login_checked) {
    const SiteLoginCheck::Outcome outcome = login_.Check(Authorization(request), request.remote_address);
    if (!outcome.allowed) return LoginRequired();
    request.login_checked = true;
    request.auth_user = outcome.user;
  }
  if (site_->ServesWithoutHost(request)) return ServeFile(web_root_, request);
  // The request (its body may be megabytes) moves on to the host thread,
  // never copied.
  auto answered = std::make_shared<std::promise<HttpAnswer>>();
  std::future<HttpAnswer> answer = answered->get_future();
  AskHost(std::move(request), [answered](HttpAnswer given) { answered->set_value(std::move(given)); });
  return answer.get();
}

void SiteRoads::AskHost(HttpRequest&& request, HttpServer::Reply reply) {
  loop_.SentQueue().SendWithoutWaiting(
      [this, request = std::move(request), reply] { reply(site_->Handle(request)); },
      [reply](std::exception_ptr) {
        HttpAnswer answer;
        answer.status = 503;
        answer.content_type = "text/plain; charset=utf-8";
        answer.body = "The host is shutting down\n";
        reply(std::move(answer));
      });
}

}  // namespace kvo::host
