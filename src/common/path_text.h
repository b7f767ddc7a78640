#pragma once

// Paths as the settings and the remote protocol hold them. Paths are POSIX
// ("/" separates folders), but text that came from elsewhere may use "\", so
// both count as separators where a path is taken apart. A path that begins
// with two separators ("//NAME/..." or "\\NAME\...") names the computer NAME:
// that is how a folder or a program on another computer is written.

#include <optional>
#include <string>
#include <string_view>

namespace kvo {

// True for "/" and "\".
bool IsPathSeparator(char c) noexcept;

// True for a path that names another computer: it begins with two separators.
bool IsNetworkPath(std::string_view path) noexcept;

// True for a path that does not depend on the current folder: an absolute
// POSIX path or a network path.
bool IsRootedPath(std::string_view path) noexcept;

// The computer part of a network path: the text after the two separators up
// to the next separator or the end ("" for "//"). Nothing for other paths.
std::optional<std::string> NetworkPathComputer(std::string_view path);

// The path as this computer opens or starts it: a network path naming this
// computer (`local_computer`, any letter case) is the path after the name
// ("//MUSICPC/srv/w" on MUSICPC is "/srv/w"); any other path is unchanged.
std::string LocalFormOfPath(std::string_view path, std::string_view local_computer);

// True when a player's program path names another computer: it begins with
// two separators ("//NAME/..." or "\\NAME\...") and NAME, in capitals, is not
// `local_computer`; a path that names a computer and no file on it is remote.
bool IsRemoteProgramPath(std::string_view path, std::string_view local_computer);

// The name in capitals (ASCII letters), as computer names are compared.
std::string ComputerNameKey(std::string_view name);

// This computer's name as the system gives it (its host name, letter case
// kept); nothing when the system gives none.
std::optional<std::string> SystemComputerName();

// A computer name read on the first call that finds one and kept: later
// calls answer the kept name even when the system's name has changed.
class KeptComputerName {
 public:
  using Reader = std::optional<std::string> (*)();
  explicit KeptComputerName(Reader reader = SystemComputerName) noexcept : reader_(reader) {}

  // Throws std::runtime_error while the reader finds no name.
  const std::string& Get();

 private:
  Reader reader_;
  std::optional<std::string> name_;
};

// `GetLocalComputerName`: this computer's name as the first call found it.
// Throws std::runtime_error while the system gives none.
const std::string& GetLocalComputerName();

// Folder paths with a trailing "/". The two differ only for the empty path,
// and on purpose: the plug-in keeps an empty folder setting empty (no folder
// is set), the maintenance program turns it into "/".
// "" gives "/"; otherwise "/" is appended unless the path ends in one.
std::string WithTrailingSlash(std::string_view path);
// "" stays ""; otherwise "/" is appended unless the path ends in one.
std::string WithTrailingSlashUnlessEmpty(std::string_view path);

// False for a name that must not become one component of a path: one that
// is empty, "." or "..", or holds "/", "\" or a control character. Dots
// inside a name ("Best..Of") are a file name's own.
bool IsSafePathName(std::string_view name) noexcept;

// A web path: every "\" becomes "/", then a "/" is put in front and at the end
// where missing. The empty text stays empty; "/" stays "/".
std::string FixPath(std::string_view path);

// The extension of the path's last name, dot included, as
// std::filesystem::path::extension gives it for the same text (only "/"
// separates here), without building a path: "" for a path ending in "/", for
// "." and "..", and for a name whose only dot is its first character.
std::string_view FileExtension(std::string_view path) noexcept;

}  // namespace kvo
