// Files of the web folder through kvohost's HTTP server: parts asked for
// with "Range", and large files sent without holding them in memory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kvohost/http/http_server.h"
#include "kvohost/site/static_files.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/temp_folder.h"

namespace kvo::host {
namespace {

// The header's value in an answer's head; empty when missing.
std::string HeaderOf(const test::HttpReply& reply, const std::string& name) {
  std::istringstream lines(reply.head);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  }
  return {};
}

// The process's resident memory in KiB.
long ResidentKiB() {
  std::istringstream status(test::ReadFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class StaticFileTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.Start(); }

  test::TempFolder folder_{"static"};
  HttpServer server_{"127.0.0.1", 0, [this](const HttpRequest& request) { return ServeFile(folder_.Path(), request); }};
};

// A part asked for is answered 206 with its place in the file; a part the
// file does not hold 416; what is not one readable range the whole file.
TEST_F(StaticFileTest, RangesAreAnswered) {
  std::string content;
  for (int i = 0; i < 100; ++i) content += static_cast<char>('a' + i % 26);
  test::WriteFile(folder_ / "track.mp3", content);
  test::WriteFile(folder_ / "empty.mp3", "");
  const struct {
    std::string file;
    std::string range;  // empty: no header
    int status;
    std::string content_range;
    std::string body;
  } cases[] = {
      {"track.mp3", "", 200, "", content},
      {"track.mp3", "bytes=0-9", 206, "bytes 0-9/100", content.substr(0, 10)},
      {"track.mp3", "bytes=90-", 206, "bytes 90-99/100", content.substr(90)},
      {"track.mp3", "bytes=-5", 206, "bytes 95-99/100", content.substr(95)},
      {"track.mp3", "bytes=-500", 206, "bytes 0-99/100", content},
      {"track.mp3", "bytes=50-100000", 206, "bytes 50-99/100", content.substr(50)},
      {"track.mp3", "bytes=99-99", 206, "bytes 99-99/100", content.substr(99)},
      {"track.mp3", "bytes=100-", 416, "bytes */100", ""},
      {"track.mp3", "bytes=-0", 416, "bytes */100", ""},
      {"empty.mp3", "bytes=0-", 416, "bytes */0", ""},
      {"track.mp3", "bytes=5-2", 200, "", content},
      {"track.mp3", "bytes=0-1,5-6", 200, "", content},
      {"track.mp3", "items=0-1", 200, "", content},
      {"track.mp3", "bytes=x-1", 200, "", content},
      {"track.mp3", "bytes=99999999999999999999999-", 200, "", content},
  };
  test::HttpConnection browser(server_.Port());
  for (const auto& c : cases) {
    std::string request = "GET /" + c.file + " HTTP/1.1\r\nHost: a\r\n";
    if (!c.range.empty()) request += "Range: " + c.range + "\r\n";
    browser.SendRaw(request + "\r\n");
    const test::HttpReply reply = browser.Receive();
    EXPECT_EQ(reply.status, c.status) << c.range;
    EXPECT_EQ(HeaderOf(reply, "Content-Range"), c.content_range) << c.range;
    if (c.status != 416) {
      EXPECT_EQ(reply.body, c.body) << c.range;
      EXPECT_EQ(HeaderOf(reply, "Accept-Ranges"), "bytes") << c.range;
    }
  }
  // A HEAD, and a part asked for with a condition, get the whole file.
  browser.SendRaw("GET /track.mp3 HTTP/1.1\r\nHost: a\r\nRange: bytes=0-9\r\nIf-Range: \"x\"\r\n\r\n");
  EXPECT_EQ(browser.Receive().body, content);
  const std::string head =
      test::HttpExchange(server_.Port(), "HEAD /track.mp3 HTTP/1.1\r\nHost: a\r\nRange: bytes=0-9\r\n\r\n");
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nContent-Length: 100\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n") << head;
}

// Files are served from inside the folder only: links are followed while
// they stay inside (relative or absolute); a link out (also as a folder's
// index file), a ".." and what is not a regular file (a FIFO must not hold
// the server) are 404.
TEST_F(StaticFileTest, OnlyFilesInsideTheFolderAreServed) {
  const test::TempFolder outside("outside");
  const std::filesystem::path secret = outside.Write("secret.txt", "secret");
  test::WriteFile(folder_ / "inside.txt", "inside");
  test::WriteFile(folder_ / "sub" / "index.html", "index");
  std::filesystem::create_symlink("inside.txt", folder_ / "relative-link.txt");
  std::filesystem::create_symlink(folder_ / "inside.txt", folder_ / "absolute-link.txt");
  std::filesystem::create_symlink(secret, folder_ / "out-link.txt");
  std::filesystem::create_symlink("../" + outside.Path().filename().string() + "/secret.txt",
                                  folder_ / "up-link.txt");
  std::filesystem::create_symlink(outside.Path(), folder_ / "out-folder");
  std::filesystem::create_directory(folder_ / "linked-index");
  std::filesystem::create_symlink(secret, folder_ / "linked-index" / "index.html");
  ASSERT_EQ(::mkfifo((folder_ / "pipe.txt").c_str(), 0600), 0);
  const struct {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {"/inside.txt", 200, "inside"},
      {"/sub/", 200, "index"},
      {"/sub/index.html", 200, "index"},
      {"/relative-link.txt", 200, "inside"},
      {"/absolute-link.txt", 200, "inside"},
      {"/out-link.txt", 404, ""},
      {"/up-link.txt", 404, ""},
      {"/out-folder/secret.txt", 404, ""},
      {"/linked-index/", 404, ""},
      {"/../" + outside.Path().filename().string() + "/secret.txt", 404, ""},
      {"/pipe.txt", 404, ""},
      {"/missing.txt", 404, ""},
  };
  test::HttpConnection browser(server_.Port());
  for (const auto& c : cases) {
    const test::HttpReply reply = browser.Get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.status == 200 ? reply.body : std::string(), c.body) << c.target;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << c.target;
  }
  EXPECT_EQ(browser.Get("/sub").status, 303);
}

// A page or include is read by the same one road: the kernel's confined
// open, and the path only where the kernel refuses a link that stays inside.
// Folders, FIFOs and missing files are no text; what leads out says so.
TEST_F(StaticFileTest, ReadWebFileReadsOnlyRegularFilesInsideTheFolder) {
  const test::TempFolder outside("outside");
  const std::filesystem::path secret = outside.Write("secret.txt", "secret");
  test::WriteFile(folder_ / "inside.txt", "inside");
  std::filesystem::create_directory(folder_ / "sub");
  std::filesystem::create_symlink("inside.txt", folder_ / "relative-link.txt");
  std::filesystem::create_symlink(folder_ / "inside.txt", folder_ / "absolute-link.txt");
  std::filesystem::create_symlink(secret, folder_ / "out-link.txt");
  std::filesystem::create_symlink("../" + outside.Path().filename().string() + "/secret.txt",
                                  folder_ / "up-link.txt");
  ASSERT_EQ(::mkfifo((folder_ / "pipe.txt").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::optional<std::string> text;
    bool leaves = false;  // nothing, as a path out of the folder
  } cases[] = {
      {"/inside.txt", "inside"},
      {"/sub/../inside.txt", std::nullopt, true},
      {"/relative-link.txt", "inside"},
      {"/absolute-link.txt", "inside"},
      {"/out-link.txt", std::nullopt, true},
      {"/up-link.txt", std::nullopt, true},
      {"/../" + outside.Path().filename().string() + "/secret.txt", std::nullopt, true},
      {"/sub", std::nullopt},
      {"/", std::nullopt},
      {"/pipe.txt", std::nullopt},
      {"/missing.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(ReadWebFile(folder_.Path(), c.path), c.text) << c.path;
    const bool leaves = errno == EXDEV;
    if (!c.text) {
      EXPECT_EQ(leaves, c.leaves) << c.path;
    }
  }
}

// Readers that take nothing of a large file hold no copy of it, and meanwhile
// others are served; a reader that reads gets the file whole.
TEST_F(StaticFileTest, LargeFilesAreSentWithoutHoldingThemInMemory) {
  std::string content(20 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 >> 8);
  test::WriteFile(folder_ / "track.mp3", content);
  test::WriteFile(folder_ / "style.css", "body {}");
  const long before = ResidentKiB();
  std::vector<std::unique_ptr<test::HttpConnection>> stalled;
  for (int i = 0; i < 30; ++i) {
    stalled.push_back(std::make_unique<test::HttpConnection>(server_.Port()));
    stalled.back()->Send("/track.mp3");
  }
  test::HttpConnection other(server_.Port());
  EXPECT_EQ(other.Get("/style.css").body, "body {}");
  EXPECT_LT(ResidentKiB() - before, 150 * 1024) << "of 30 readers of a 20 MiB file";
  const test::HttpReply whole = other.Get("/track.mp3");
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == content) << whole.body.size();
}

}  // namespace
}  // namespace kvo::host
