#include "kvohost/site/server_page.h"

#include <cctype>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/path_text.h"
#include "common/text.h"
#include "kvohost/site/page_objects.h"  // for the server variables
#include "kvohost/site/static_files.h"  // for ReadWebFile

namespace kvo::host {
namespace {

constexpr std::string_view kIncludeStart = "<!--#include";
constexpr std::string_view kIncludeEnd = "-->";
constexpr std::string_view kBlockStart = "<%";
constexpr std::string_view kBlockEnd = "%>";
// Includes nest at most this deep (a page that includes itself stops here).
constexpr int kMaxIncludeDepth = 8;

// The URL folder of a URL path, with its trailing "/".
std::string UrlFolder(std::string_view url_path) {
  const std::size_t slash = url_path.rfind('/');
  return slash == std::string_view::npos ? "/" : std::string(url_path.substr(0, slash + 1));
}

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// A shortened, printable form of page text for an error message.
std::string Quoted(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 60)) out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  return "\"" + out + (text.size() > 60 ? "...\"" : "\"");
}

// The text of the include that the URL path `path` names (ReadWebFile).
std::string IncludeText(const std::filesystem::path& web_root, const std::string& path) {
  std::optional<std::string> text;
  try {
    text = ReadWebFile(web_root, path);
  } catch (const std::runtime_error& error) {
    throw ServerPageError(error.what());
  }
  if (text) return std::move(*text);
  if (errno == EXDEV) throw ServerPageError("the include " + Quoted(path) + " leaves the web folder");
  throw ServerPageError("the include " + Quoted(path) + " is missing");
}

// The path of `<!--#include virtual="path"-->` starting at `at`; `end` is set
// past the directive.
std::string IncludePath(std::string_view text, std::size_t at, std::size_t& end) {
  const std::size_t close = text.find(kIncludeEnd, at);
  if (close == std::string_view::npos) throw ServerPageError("an include directive without \"-->\"");
  std::string_view directive = Trim(text.substr(at + kIncludeStart.size(), close - at - kIncludeStart.size()));
  end = close + kIncludeEnd.size();
  const auto fail = [&]() -> ServerPageError {
    return ServerPageError("unsupported directive " + Quoted(text.substr(at, end - at)));
  };
  constexpr std::string_view kVirtual = "virtual";
  if (!StartsWithNoCase(directive, kVirtual)) throw fail();
  directive = Trim(directive.substr(kVirtual.size()));
  if (directive.empty() || directive.front() != '=') throw fail();
  directive = Trim(directive.substr(1));
  if (directive.size() < 2 || directive.front() != '"' || directive.back() != '"') throw fail();
  const std::string_view path = directive.substr(1, directive.size() - 2);
  if (path.empty() || path.find('"') != std::string_view::npos) throw fail();
  return std::string(path);
}

// The page's text with every include replaced by the included file's text.
std::string ExpandIncludes(const std::filesystem::path& web_root, std::string_view text, std::string_view url_path,
                           int depth) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(kIncludeStart); at != std::string_view::npos; at = text.find(kIncludeStart, from)) {
    out.append(text.substr(from, at - from));
    std::size_t end = 0;
    std::string path = IncludePath(text, at, end);
    if (path.front() != '/') path = UrlFolder(url_path) + path;
    if (depth >= kMaxIncludeDepth) throw ServerPageError("includes nested deeper than " + std::to_string(depth));
    out += ExpandIncludes(web_root, IncludeText(web_root, path), path, depth + 1);
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

// One token of a statement: a name (letters, digits, "_" and "."), a text
// literal (its value), or one of ( ) =.
struct Token {
  enum Kind {
    kName,
    kText,
    kPunct
  } kind;
  std::string value;
};

std::vector<Token> Tokenize(std::string_view statement) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < statement.size()) {
    const char c = statement[i];
    if (IsBlank(c)) {
      ++i;
    } else if (c == '"') {
      std::string value;
      for (++i;; ++i) {
        if (i >= statement.size()) throw ServerPageError("a text without its closing quote in " + Quoted(statement));
        if (statement[i] == '"') {
          if (i + 1 < statement.size() && statement[i + 1] == '"') {
            value += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += statement[i];
      }
      tokens.push_back({Token::kText, std::move(value)});
    } else if (c == '(' || c == ')' || c == '=') {
      tokens.push_back({Token::kPunct, std::string(1, c)});
      ++i;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
      const std::size_t start = i;
      while (i < statement.size() &&
             (std::isalnum(static_cast<unsigned char>(statement[i])) || statement[i] == '_' || statement[i] == '.')) {
        ++i;
      }
      tokens.push_back({Token::kName, std::string(statement.substr(start, i - start))});
    } else {
      throw ServerPageError("unsupported statement " + Quoted(statement));
    }
  }
  return tokens;
}

// Matches the tokens against a pattern: a name (without case), "(" ")" "="
// exactly, or "$" for a text literal, whose values are collected in order.
std::optional<std::vector<std::string>> Match(const std::vector<Token>& tokens,
                                              std::initializer_list<std::string_view> pattern) {
  if (tokens.size() != pattern.size()) return std::nullopt;
  std::vector<std::string> texts;
  std::size_t i = 0;
  for (const std::string_view want : pattern) {
    const Token& token = tokens[i++];
    if (want == "$") {
      if (token.kind != Token::kText) return std::nullopt;
      texts.push_back(token.value);
    } else if (want == "(" || want == ")" || want == "=") {
      if (token.kind != Token::kPunct || token.value != want) return std::nullopt;
    } else if (token.kind != Token::kName || !EqualsNoCase(token.value, want)) {
      return std::nullopt;
    }
  }
  return texts;
}

// The state of one run: the text written so far, or the redirect that ends it.
struct PageRun {
  const HttpRequest& request;
  std::string out;
  std::optional<std::string> redirect;
};

void RunStatement(PageRun& run, std::string_view statement) {
  const std::vector<Token> tokens = Tokenize(statement);
  if (tokens.empty()) return;
  if (const auto texts = Match(tokens, {"If", "Request.ServerVariables", "(", "$", ")", "=", "$", "Then",
                                        "Response.Redirect", "(", "$", ")"})) {
    if (PageRequest(run.request).ServerVariables((*texts)[0]) == (*texts)[1]) run.redirect = (*texts)[2];
    return;
  }
  if (const auto texts = Match(tokens, {"Response.Write", "CustomHeader", "(", "$", ")"})) {
    run.out += SitePageTop((*texts)[0]);
    return;
  }
  if (Match(tokens, {"Response.Write", "CustomFooter", "(", ")"})) {
    run.out += SitePageBottom();
    return;
  }
  throw ServerPageError("unsupported statement " + Quoted(statement));
}

// Runs the statements of one block, one a line, until a redirect.
void RunBlock(PageRun& run, std::string_view block) {
  std::size_t from = 0;
  while (from <= block.size() && !run.redirect) {
    std::size_t end = block.find_first_of("\r\n", from);
    if (end == std::string_view::npos) end = block.size();
    RunStatement(run, Trim(block.substr(from, end - from)));
    from = end + 1;
  }
}

}  // namespace

bool IsServerPage(std::string_view file) noexcept { return EqualsNoCase(FileExtension(file), ".asp"); }

HttpAnswer RunServerPage(const std::filesystem::path& web_root, std::string_view url_path, std::string_view page,
                         const HttpRequest& request) {
  const std::string text = ExpandIncludes(web_root, page, url_path, 0);
  PageRun run{request, {}, std::nullopt};
  std::size_t from = 0;
  for (std::size_t at = text.find(kBlockStart); at != std::string::npos; at = text.find(kBlockStart, from)) {
    run.out.append(text, from, at - from);
    const std::size_t close = text.find(kBlockEnd, at + kBlockStart.size());
    if (close == std::string::npos) throw ServerPageError("a block without \"%>\"");
    RunBlock(run, std::string_view(text).substr(at + kBlockStart.size(), close - at - kBlockStart.size()));
    from = close + kBlockEnd.size();
    if (run.redirect) break;
  }
  HttpAnswer answer;
  answer.headers.emplace_back("Cache-Control", "no-cache");
  if (run.redirect) {
    answer.status = 302;
    answer.headers.emplace_back("Location", *run.redirect);
    answer.content_type = "text/plain; charset=utf-8";
    answer.body = "See " + *run.redirect + "\n";
    return answer;
  }
  run.out.append(text, from);
  answer.body = std::move(run.out);
  return answer;
}

std::string SitePageTop(std::string_view title) {
  const std::string escaped = HtmlEscape(title);
  return "<title>" + escaped + "</title></head>\n<body>\n<h1>" + escaped + "</h1>\n";
}

std::string SitePageBottom() {
  return "<p><a href=\"/hs/devices\">Devices</a> | <a href=\"/hs/menu\">Menu</a> | "
         "<a href=\"/kvoMusic/kvoMusic.asp\">kvoMusic</a></p>\n</body></html>\n";
}

}  // namespace kvo::host
