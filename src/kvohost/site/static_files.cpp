#include "kvohost/site/static_files.h"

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
#include "kvohost/http/byte_range.h"
#include "kvohost/http/confined_open.h"
#include "kvohost/site/server_page.h"
#include "kvohost/site/site_answers.h"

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

// A regular file or folder of the web folder, open.
struct WebEntry {
  FileDescriptor fd;
  struct stat info {};
};

// Opens the regular file or folder under `web_root` that a URL path names,
// by the kernel within the folder (OpenConfined), and by its confined path
// (ConfinedPath) only where the kernel refuses the lookup: a link it will not
// follow, or a kernel without it. Nothing, with errno, where there is no
// such thing (EXDEV: the path leaves the folder).
std::optional<WebEntry> OpenWebEntry(const std::filesystem::path& web_root, std::string_view url_path) {
  WebEntry entry{OpenConfined(web_root, url_path)};
  if (!entry.fd.IsOpen() && (errno == EXDEV || errno == ENOSYS)) {
    const std::filesystem::path file = ConfinedPath(web_root, url_path);
    if (file.empty()) {
      errno = EXDEV;
      return std::nullopt;
    }
    entry.fd = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  }
  if (!entry.fd.IsOpen() || ::fstat(entry.fd.Get(), &entry.info) != 0) return std::nullopt;
  if (!S_ISREG(entry.info.st_mode) && !S_ISDIR(entry.info.st_mode)) {
    errno = ENOENT;  // nothing the site serves
    return std::nullopt;
  }
  return entry;
}

// The text of an open regular file; `url_path` names it. Throws
// std::runtime_error "cannot read NAME: why".
std::string TextOf(const WebEntry& entry, std::string_view url_path) {
  std::string text;
  if (!ReadAll(entry.fd.Get(), text, text.max_size())) {
    const std::string name(url_path.substr(url_path.rfind('/') + 1));
    throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  }
  return text;
}

constexpr const char* kIndexFiles[] = {"index.html", "index.htm", "default.htm"};

// ServeFile without the frame rule.
HttpAnswer FileOrPage(const std::filesystem::path& web_root, const HttpRequest& request) {
  std::string path = request.path;
  std::optional<WebEntry> entry = OpenWebEntry(web_root, path);
  if (entry && S_ISDIR(entry->info.st_mode)) {
    if (path.empty() || path.back() != '/') return Redirect(path + "/");
    // A folder is answered with its first index file that is a plain file;
    // one that is there but cannot be opened answers why.
    entry.reset();
    int why = ENOENT;
    for (const char* index : kIndexFiles) {
      std::optional<WebEntry> file = OpenWebEntry(web_root, path + index);
      if (!file && (errno == EACCES || OutOfDescriptors(errno))) {
        why = errno;
        break;
      }
      if (!file || !S_ISREG(file->info.st_mode)) continue;
      entry = std::move(file);
      path += index;
      break;
    }
    errno = why;
  }
  if (!entry) {
    if (OutOfDescriptors(errno)) return Unavailable();
    if (errno == EACCES) return ErrorPage(403, "Forbidden");
    if (request.path == "/") return SitePage("kvohost", "");
    return ErrorPage(404, "Not Found");
  }
  if (IsServerPage(path)) return RunServerPage(web_root, path, TextOf(*entry, path), request);
  return FileAnswer(std::move(entry->fd), static_cast<std::uint64_t>(entry->info.st_size), path, request);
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

std::optional<std::string> ReadWebFile(const std::filesystem::path& web_root, std::string_view url_path) {
  const std::optional<WebEntry> entry = OpenWebEntry(web_root, url_path);
  if (!entry) return std::nullopt;
  if (!S_ISREG(entry->info.st_mode)) {
    errno = ENOENT;
    return std::nullopt;
  }
  return TextOf(*entry, url_path);
}

HttpAnswer ServeFile(const std::filesystem::path& web_root, const HttpRequest& request) {
  HttpAnswer answer = FileOrPage(web_root, request);
  AddFrameRule(answer);
  return answer;
}

}  // namespace kvo::host
