// kvohost's server pages: the text of a page of the web site, run with and
// without a guest login. Whatever the text, the page either fails whole or
// answers with no block of it left in the text and no line break in a
// redirect's target; an include never reads outside the web folder.

#include <fstream>
#include <string>

#include "fuzz_target.h"
#include "platform/host/server/server_page.h"

namespace fs = std::filesystem;

namespace {

// html/ with an include file and a page; a secret beside it.
const fs::path& TheRoot() {
  static const fs::path root = [] {
    const fs::path base = kvo::fuzz::ProcessFolder("server_page");
    fs::create_directories(base / "html" / "includes");
    std::ofstream(base / "html" / "includes" / "header.asp") << "<%Response.Write CustomFooter()%>";
    std::ofstream(base / "secret.txt") << "SECRET";
    return base / "html";
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = TheRoot();
  const fs::path page = root / "page.asp";
  std::ofstream(page, std::ios::binary | std::ios::trunc) << kvo::fuzz::Bytes(data, size);
  for (const char* user : {"", "guest"}) {
    kvo::host::HttpRequest request;
    request.method = "GET";
    request.path = "/page.asp";
    request.auth_user = user;
    try {
      const kvo::host::HttpAnswer answer = kvo::host::RunServerPage(root, page, request);
      KVO_FUZZ_CHECK(answer.status == 200 || answer.status == 302);
      if (answer.status == 200) KVO_FUZZ_CHECK(answer.body.find("<%") == std::string::npos);
      if (kvo::fuzz::Bytes(data, size).find("SECRET") == std::string_view::npos) {
        KVO_FUZZ_CHECK(answer.body.find("SECRET") == std::string::npos);
      }
      for (const auto& [name, value] : answer.headers) KVO_FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
    } catch (const kvo::host::ServerPageError&) {
    } catch (const fs::filesystem_error&) {
    }
  }
  return 0;
}
