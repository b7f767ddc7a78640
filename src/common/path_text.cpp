/*
 * Takes paths apart and puts them in shape as plain text, without looking at the disk.
 * NetworkPathComputer finds the computer a path names, and LocalFormOfPath and IsRemoteProgramPath
 * compare it with a local name the caller passes in, both sides through ComputerNameKey so that
 * letter case does not count. GetLocalComputerName gives this computer's name, read from the
 * system and then kept.
 */
#include "common/path_text.h"

#include <unistd.h>  // for gethostname

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/text.h"

namespace kvo {

bool IsPathSeparator(char c) noexcept { return c == '/' || c == '\\'; }

bool IsNetworkPath(std::string_view path) noexcept {
  return path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

bool IsRootedPath(std::string_view path) noexcept { return (!path.empty() && path[0] == '/') || IsNetworkPath(path); }

std::optional<std::string> NetworkPathComputer(std::string_view path) {
  if (!IsNetworkPath(path)) return std::nullopt;
  path.remove_prefix(2);
  std::size_t end = 0;
  while (end < path.size() && !IsPathSeparator(path[end])) ++end;
  return std::string(path.substr(0, end));
}

std::string LocalFormOfPath(std::string_view path, std::string_view local_computer) {
  const std::optional<std::string> computer = NetworkPathComputer(path);
  if (!computer || computer->empty() || ComputerNameKey(*computer) != ComputerNameKey(local_computer)) {
    return std::string(path);
  }
  // The 2 stands for the leading separators. A bare "//MUSICPC" leaves no rest and becomes the
  // root folder.
  const std::string_view rest = path.substr(2 + computer->size());
  return rest.empty() ? std::string("/") : std::string(rest);
}

bool IsSafePathName(std::string_view name) noexcept {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Unsigned, since where char is signed the bytes of a non-ASCII letter would be negative and
    // be refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (IsPathSeparator(c) || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

bool IsRemoteProgramPath(std::string_view path, std::string_view local_computer) {
  const std::optional<std::string> computer = NetworkPathComputer(path);
  if (!computer) return false;
  // Nothing after the computer's name: no program on it can be local.
  if (path.size() <= 2 + computer->size()) return true;
  return ComputerNameKey(*computer) != ComputerNameKey(local_computer);
}

std::string ComputerNameKey(std::string_view name) { return ToUpperAscii(name); }

std::optional<std::string> SystemComputerName() {
  std::array<char, 256> buffer{};
  // One byte less than the buffer holds, so its last zero stays and ends the name even when it is
  // cut short.
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
  return std::string(buffer.data());
}

const std::string& KeptComputerName::Get() {
  // A failed read keeps nothing, so the next call asks the reader again.
  if (!name_) {
    name_ = reader_();
    if (!name_) throw std::runtime_error(std::string("cannot read the computer name: ") + std::strerror(errno));
  }
  return *name_;
}

const std::string& GetLocalComputerName() {
  static KeptComputerName name;
  return name.Get();
}

std::string WithTrailingSlash(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string WithTrailingSlashUnlessEmpty(std::string_view path) {
  if (path.empty()) return {};
  return WithTrailingSlash(path);
}

std::string FixPath(std::string_view path) {
  if (path.empty()) return {};
  // Backslashes go first, so that one at either end counts as the slash there: "\music\new"
  // becomes "/music/new/".
  std::string result = ReplaceAll(path, "\\", "/");
  if (result.front() != '/') result.insert(result.begin(), '/');
  if (result.back() != '/') result += '/';
  return result;
}

std::string_view FileExtension(std::string_view path) noexcept {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  // Only the last name's dots count: "/srv/a.b/song" has no extension, "a.tar.gz" has ".gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

}  // namespace kvo
