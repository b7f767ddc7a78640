#pragma once

#include <string>

#include "platform/host/quiet_host_plugin.h"
#include "platform/host/web_request.h"

namespace kvo::test {

// A plug-in whose page answers "page", which counts the calls of its page,
// device commands, buttons and menu choices, and says, as the real one's
// frames do, that a request of its page changes something when it carries a
// ClientAction or asks for the browser's player (Frame WMP).
class PagePlugin final : public host::QuietHostPlugin {
 public:
  std::string Name() override { return "PageTest"; }
  Variant CorvaneAsp(host::WebRequest& request, host::WebResponse&) override {
    ++pages;
    if (CorvaneAspChangesState(request)) ++calls;
    return Variant("page");
  }
  bool CorvaneAspChangesState(const host::WebRequest& request) override {
    return request.QueryString("Frame") == "WMP" || !request.QueryString("ClientAction").empty();
  }
  void SetIO(const Variant&, const std::string&, const std::string&, std::int16_t, std::int16_t, std::int16_t,
             std::int16_t) override {
    ++calls;
  }
  void ButtonPress(const Variant&) override { ++calls; }
  Variant SelectMenu(const Variant&) override {
    ++calls;
    return {};
  }

  int pages = 0;
  int calls = 0;  // requests of the page that change something, device commands, buttons and menu choices
};

}  // namespace kvo::test
