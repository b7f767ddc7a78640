// Writes a page that the plug-in cannot be made to answer over HTTP yet,
// rendered by the real page function, so that the browser tests can serve it
// from the host's web folder.
//
//   render_page retry OUT [NAME=VALUE ...]
//       the retry page of the web entry, for a request with these query values
//   render_page hidden OUT POLL STATE FRAME COMMANDS TRIGGERS
//       the hidden-frame page; COMMANDS as the Monitor writes them ("'" is
//       turned into "^" here, as the Monitor does)
//   render_page header OUT HOME ARGUMENT
//       the page header of the host web site, read from host folder HOME

#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "common/event_loop.h"
#include "platform/host/local_host.h"
#include "platform/host/web_request.h"
#include "plugin/web_entry.h"
#include "runtime/runtime_state.h"
#include "web/hidden_frame.h"
#include "web/page_header.h"

namespace {

class QueryRequest final : public kvo::host::WebRequest {
 public:
  void Set(const std::string& name, const std::string& value) { values_[name] = value; }
  std::string QueryString(std::string_view name) const override {
    const auto found = values_.find(std::string(name));
    return found == values_.end() ? std::string() : found->second;
  }
  std::string ServerVariables(std::string_view name) const override {
    return name == "REMOTE_ADDR" ? "127.0.0.1" : "";
  }

 private:
  std::map<std::string, std::string> values_;
};

int Usage() {
  std::cerr << "usage: render_page retry OUT [NAME=VALUE ...]\n"
               "       render_page hidden OUT POLL STATE FRAME COMMANDS TRIGGERS\n"
               "       render_page header OUT HOME ARGUMENT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[1];
  std::string page;
  if (kind == "retry") {
    QueryRequest request;
    for (int i = 3; i < argc; ++i) {
      const std::string item = argv[i];
      const std::size_t equals = item.find('=');
      if (equals == std::string::npos) return Usage();
      request.Set(item.substr(0, equals), item.substr(equals + 1));
    }
    page = kvo::plugin::RetryPage(request);
  } else if (kind == "hidden" && argc == 8) {
    page = kvo::web::HiddenFrame(kvo::web::CommandText(argv[6]), std::stoi(argv[3]), argv[4], argv[7], argv[5]);
  } else if (kind == "header" && argc == 5) {
    kvo::EventLoop loop;
    kvo::host::LocalHost host(argv[3], loop, kvo::host::LocalHost::Options{false});
    kvo::runtime::RuntimeState state;
    state.host.Attach(nullptr, &host);
    state.settings.gAppPath = host.GetAppPath();
    kvo::web::RequestContext request;
    page = kvo::web::CustomHeader(state, request, argv[4]) + "</body></html>";
  } else {
    return Usage();
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << page;
  return out.good() ? 0 : 1;
}
