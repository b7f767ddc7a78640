#include "kvohost/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/file_descriptor.h"
#include "common/path_text.h"
#include "common/text.h"
#include "kvohost/byte_range.h"
#include "kvohost/confined_open.h"
#include "kvohost/server_page.h"
#include "kvohost/site_answers.h"

namespace kvo::host {
namespace {

// `file`: a web path or a path of the web folder.
const char* ContentTypeOf(std::string_view file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".asp", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".mp3", "audio/mpeg"},
      {".m3u", "audio/x-mpegurl"},
      {".wav", "audio/wav"},
  };
  const std::string_view extension = FileExtension(file);
  for (const auto& [ext, type] : kTypes) {
    if (EqualsNoCase(extension, ext)) return type;
  }
  return "application/octet-stream";
}

// The root's canonical form, kept for the last root asked on this thread.
const std::filesystem::path& CanonicalRoot(const std::filesystem::path& root, std::error_code& error) {
  thread_local std::filesystem::path asked;
  thread_local std::filesystem::path canonical;
  if (root != asked || canonical.empty()) {
    canonical = std::filesystem::weakly_canonical(root, error);
    asked = error ? std::filesystem::path() : root;
  }
  return canonical;
}

// True when a component of `relative` under `base` that exists is a link;
// looks no further than the first missing component.
bool HoldsALink(const std::filesystem::path& base, const std::filesystem::path& relative) {
  std::filesystem::path at = base;
  for (const auto& component : relative) {
    at /= component;
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode)) return true;
  }
  return false;
}

// Out of descriptors: the file is there, and a moment later may be served.
HttpAnswer Unavailable() {
  HttpAnswer answer = ErrorPage(503, "Service Unavailable");
  answer.headers.emplace_back("Retry-After", "1");
  return answer;
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// The answer with the open regular file `fd` of `size` bytes as its body:
// of a GET with a "Range" header the part it asks for (an audio element
// seeks so).
HttpAnswer FileAnswer(FileDescriptor fd, std::uint64_t size, std::string_view file, const HttpRequest& request) {
  ByteRange range;
  const auto range_header = request.headers.find("Range");
  if (request.method == "GET" && range_header != request.headers.end() && !request.headers.contains("If-Range")) {
    range = ParseByteRange(range_header->second, size);
  }
  if (range.kind == ByteRange::Kind::kUnsatisfiable) {
    HttpAnswer answer = ErrorPage(416, "Range Not Satisfiable");
    answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return answer;
  }
  HttpAnswer answer;
  answer.content_type = ContentTypeOf(file);
  answer.headers.emplace_back("Accept-Ranges", "bytes");
  if (range.kind == ByteRange::Kind::kPart) {
    answer.status = 206;
    answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                     std::to_string(range.first + range.length - 1) + "/" +
                                                     std::to_string(size));
    answer.file = std::make_shared<FileBody>(std::move(fd), range.first, range.length);
  } else {
    answer.file = std::make_shared<FileBody>(std::move(fd), 0, size);
  }
  return answer;
}

// What the kernel opened within the web folder, when it is a regular file or
// a folder; errno tells why not otherwise.
struct Confined {
  FileDescriptor fd;
  struct stat info {};
};
std::optional<Confined> OpenConfinedEntry(const std::filesystem::path& web_root, std::string_view url_path) {
  Confined opened{OpenConfined(web_root, url_path)};
  if (!opened.fd.IsOpen()) return std::nullopt;
  if (::fstat(opened.fd.Get(), &opened.info) != 0) return std::nullopt;
  if (!S_ISREG(opened.info.st_mode) && !S_ISDIR(opened.info.st_mode)) {
    errno = ENOENT;  // no such thing to serve: the lookup by path says what it is
    return std::nullopt;
  }
  return opened;
}

constexpr const char* kIndexFiles[] = {"index.html", "index.htm", "default.htm"};

// The answer for what the kernel opens within the folder: a plain file, or a
// folder (sent to its name with "/", or its index file). Nothing where the
// kernel opens no such thing, for the lookup by path to answer.
std::optional<HttpAnswer> ConfinedAnswer(const std::filesystem::path& web_root, const HttpRequest& request) {
  std::optional<Confined> opened = OpenConfinedEntry(web_root, request.path);
  if (!opened) {
    if (OutOfDescriptors(errno)) return Unavailable();
    return std::nullopt;
  }
  if (S_ISREG(opened->info.st_mode)) {
    return FileAnswer(std::move(opened->fd), static_cast<std::uint64_t>(opened->info.st_size), request.path, request);
  }
  if (request.path.back() != '/') return Redirect(request.path + "/");
  for (const char* index : kIndexFiles) {
    const std::string path = request.path + index;
    std::optional<Confined> file = OpenConfinedEntry(web_root, path);
    if (!file && OutOfDescriptors(errno)) return Unavailable();
    if (!file || !S_ISREG(file->info.st_mode)) continue;
    return FileAnswer(std::move(file->fd), static_cast<std::uint64_t>(file->info.st_size), path, request);
  }
  return std::nullopt;
}

// ServeFile without the frame rule.
HttpAnswer FileOrPage(const std::filesystem::path& web_root, const HttpRequest& request) {
  // One open and one fstat for a plain file; a page the host runs, and what
  // the kernel would not open so, are looked up by their path below.
  if (!IsServerPage(request.path)) {
    if (std::optional<HttpAnswer> answer = ConfinedAnswer(web_root, request)) return std::move(*answer);
  }
  std::filesystem::path file = ConfinedPath(web_root, request.path);
  if (file.empty()) return ErrorPage(404, "Not Found");
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    if (request.path.empty() || request.path.back() != '/') return Redirect(request.path + "/");
    // Each index by its own confined path: an index that is a link must not
    // lead out of the folder either.
    for (const char* index : kIndexFiles) {
      const std::filesystem::path candidate = ConfinedPath(web_root, request.path + index);
      if (!candidate.empty() && std::filesystem::is_regular_file(candidate, error)) {
        file = candidate;
        break;
      }
    }
  }
  if (IsServerPage(file.native()) && std::filesystem::is_regular_file(file, error)) {
    return RunServerPage(web_root, file, request);
  }
  // Non-blocking: a FIFO cannot hold the server.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) {
    if (errno == EACCES) return ErrorPage(403, "Forbidden");
    if (OutOfDescriptors(errno)) return Unavailable();
    if (request.path == "/") return SitePage("kvohost", "");
    return ErrorPage(404, "Not Found");
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    if (request.path == "/") return SitePage("kvohost", "");
    return ErrorPage(404, "Not Found");
  }
  return FileAnswer(std::move(fd), static_cast<std::uint64_t>(info.st_size), file.native(), request);
}

}  // namespace

std::filesystem::path ConfinedPath(const std::filesystem::path& root, std::string_view url_path) {
  const std::optional<std::string> relative_text = RelativeUrlPath(url_path);
  if (!relative_text) return {};
  const std::filesystem::path relative(*relative_text);
  std::error_code error;
  const std::filesystem::path& canonical_root = CanonicalRoot(root, error);
  if (error) return {};
  // Without links the file is where its name says; a link is followed and
  // must still end inside the root.
  if (!HoldsALink(canonical_root, relative)) return relative.empty() ? canonical_root : canonical_root / relative;
  std::filesystem::path full = std::filesystem::weakly_canonical(canonical_root / relative, error);
  if (error) return {};
  const auto [root_end, unused] = std::mismatch(canonical_root.begin(), canonical_root.end(), full.begin(), full.end());
  if (root_end != canonical_root.end()) return {};
  return full;
}

std::optional<std::string> ReadWebFile(const std::filesystem::path& web_root, std::string_view url_path,
                                       const std::filesystem::path& file) {
  std::string text;
  FileDescriptor fd = OpenConfined(web_root, url_path);
  struct stat info {};
  const bool confined = fd.IsOpen() && ::fstat(fd.Get(), &info) == 0;
  if (confined && !S_ISREG(info.st_mode)) return std::nullopt;
  if (!confined) {
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return std::nullopt;
    fd = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  }
  if (!fd.IsOpen() || !ReadAll(fd.Get(), text, text.max_size())) {
    const std::string name(url_path.substr(url_path.rfind('/') + 1));
    throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  }
  return text;
}

HttpAnswer ServeFile(const std::filesystem::path& web_root, const HttpRequest& request) {
  HttpAnswer answer = FileOrPage(web_root, request);
  AddFrameRule(answer);
  return answer;
}

}  // namespace kvo::host
