// kvohost's server pages: the text of a page of the web site, run with and
// without a guest login. Whatever the text, the page either fails whole or
// runs every statement of it (its answer is the text outside the blocks with
// what the statements wrote between) with no line break in a redirect's
// target; an include never reads outside the web folder.

#include <fstream>
#include <optional>
#include <string>

#include "fuzz_target.h"
#include "kvohost/site/server_page.h"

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

// The page's text without its blocks, as the page language reads them: a
// block runs from "<%" to the first "%>" after it. nullopt for a text that
// has a block without its end.
std::optional<std::string> TextOutsideBlocks(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find("<%"); at != std::string_view::npos; at = text.find("<%", from)) {
    out.append(text.substr(from, at - from));
    const std::size_t close = text.find("%>", at + 2);
    if (close == std::string_view::npos) return std::nullopt;
    from = close + 2;
  }
  out.append(text.substr(from));
  return out;
}

// The body without what the statements write (page headers and footers).
// nullopt where that cannot be told apart from the text outside the blocks.
std::optional<std::string> WithoutStatementOutput(std::string body, std::string_view outside) {
  const std::string footer = kvo::host::SitePageBottom();
  constexpr std::string_view kTitleStart = "<title>";
  constexpr std::string_view kHeadingEnd = "</h1>\n";
  for (const std::string_view mark : {std::string_view(footer).substr(0, 12), kTitleStart, kHeadingEnd}) {
    if (outside.find(mark) != std::string_view::npos) return std::nullopt;
  }
  for (std::size_t at = body.find(footer); at != std::string::npos; at = body.find(footer, at)) body.erase(at, footer.size());
  for (std::size_t at = body.find(kTitleStart); at != std::string::npos; at = body.find(kTitleStart, at)) {
    const std::size_t end = body.find(kHeadingEnd, at);
    if (end == std::string::npos) return std::nullopt;
    body.erase(at, end + kHeadingEnd.size() - at);
  }
  return body;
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
      const kvo::host::HttpAnswer answer =
          kvo::host::RunServerPage(root, request.path, kvo::fuzz::Bytes(data, size), request);
      KVO_FUZZ_CHECK(answer.status == 200 || answer.status == 302);
      const std::string_view text = kvo::fuzz::Bytes(data, size);
      if (answer.status == 200 && text.find("<!--#include") == std::string_view::npos) {
        // No statement is passed on as text: what is left once the
        // statements' output is taken out is the page outside its blocks.
        const std::optional<std::string> outside = TextOutsideBlocks(text);
        KVO_FUZZ_CHECK(outside.has_value());
        if (const std::optional<std::string> rest = WithoutStatementOutput(answer.body, *outside)) {
          KVO_FUZZ_CHECK(*rest == *outside);
        }
      }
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
