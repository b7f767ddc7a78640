#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_descriptor.h"

namespace kvo::ini {

// The most a settings file may hold: a settings file is a few kilobytes, and
// every change of a setting rewrites it whole.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = std::uintmax_t{1} << 20;

// One INI file as the host keeps them: "[section]" lines, "key=value" lines,
// and every other line (comments, blank or unknown lines) kept as it stands.
// Section and key names compare without regard to ASCII case and without the
// blanks around them; a value is everything after the first "=" of its line,
// kept exactly. Where a section or key appears twice, the first one counts.
// Text is UTF-8; a line that is not valid UTF-8 is read as Windows-1252.
// Not thread-safe: one owner at a time.
class IniFile {
 public:
  using Entry = std::pair<std::string, std::string>;

  IniFile() = default;

  // Parses text; never fails (an unreadable line is kept as an unknown line).
  static IniFile Parse(std::string_view text);

  // Reads the file; a missing file gives an empty one. Throws std::runtime_error
  // when the file exists but cannot be read, is not a regular file (a FIFO, a
  // device, a folder: never waited on or read without end) or holds more
  // than `max_bytes`.
  static IniFile Load(const std::filesystem::path& path, std::uintmax_t max_bytes = kMaxSettingsFileBytes);

  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string Get(std::string_view section, std::string_view key, std::string_view default_value) const;

  // Replaces the value of the key, or adds the key at the end of its section
  // (adding the section at the end of the file when missing). Throws
  // std::invalid_argument for a name or value that holds a line break, or a
  // section name that holds "]", or a key that holds "=", is empty, or
  // begins with "[", ";" or "#" (it would read back as no key).
  void Set(std::string_view section, std::string_view key, std::string_view value);

  // True when Set takes `key` as a key name.
  static bool IsKeyName(std::string_view key) noexcept;

  // Removes the key; false when there was none.
  bool Remove(std::string_view section, std::string_view key);

  // The section's entries in file order; empty when there is no such section.
  std::vector<Entry> Section(std::string_view section) const;
  std::vector<std::string> SectionNames() const;

  // True when the file holds no line but blank ones.
  bool Blank() const noexcept;

  // The lines no reader takes, as they stand: neither a section header, an
  // entry of a section, a comment (";" or "#") nor blank.
  std::vector<std::string> UnreadLines() const;

  // The file's text, lines ended by "\n" (a UTF-8 byte-order mark first when
  // the file read had one).
  std::string Text() const;

  // Puts the text in place of the file at `path` (ReplaceFileContents,
  // synced): a reader sees the old or the new file, never half of one, and
  // after a crash of the system the file is the old one or the new, whole.
  // Throws std::runtime_error on failure.
  void Save(const std::filesystem::path& path) const;

 private:
  struct Line {
    enum class Kind {
      Other,
      Section,
      Entry
    };
    Kind kind = Kind::Other;
    std::string text;   // the whole line as written, for Other
    std::string name;   // section or key name
    std::string value;  // entry value
  };

  // Index of the section's header line; npos when missing.
  std::size_t FindSection(std::string_view section) const;
  // Index one past the section's last line.
  std::size_t SectionEnd(std::size_t header) const;
  std::size_t FindEntry(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
  bool byte_order_mark_ = false;
};

// Throws std::runtime_error, as Load does, when the file at `path` exists and
// is not a regular file or holds more than `max_bytes`.
void CheckFile(const std::filesystem::path& path, std::uintmax_t max_bytes = kMaxSettingsFileBytes);

// Runs `change` on the file's current content and saves the result, holding
// an exclusive lock on the file meanwhile, so that two processes updating the
// same file (the host and the maintenance program) never lose each other's
// writes. Readers need no lock: the file is always replaced whole. Throws
// std::runtime_error on failure (a file Load refuses among them), and
// whatever `change` throws (nothing is then written).
template <class Change>
void UpdateFile(const std::filesystem::path& path, Change&& change);

namespace detail {
// Opens and locks the file (creating it when missing) so that the lock holds
// on the file now at `path`; returns the locked descriptor. Throws, as Load
// does, for a file that is not a regular file.
FileDescriptor LockFile(const std::filesystem::path& path);
// The whole file; throws past `max_bytes`.
std::string ReadDescriptor(int fd, const std::filesystem::path& path, std::uintmax_t max_bytes);
}  // namespace detail

// Removes the temporaries that Save leaves in `folder` when its program dies
// while writing ("NAME.tmp.PID.N") and whose program no longer runs; a
// running program's are kept. Returns the files removed. Never throws.
std::vector<std::filesystem::path> RemoveStaleTemporaries(const std::filesystem::path& folder) noexcept;

template <class Change>
void UpdateFile(const std::filesystem::path& path, Change&& change) {
  const FileDescriptor locked = detail::LockFile(path);
  IniFile file = IniFile::Parse(detail::ReadDescriptor(locked.Get(), path, kMaxSettingsFileBytes));
  change(file);
  file.Save(path);
}

}  // namespace kvo::ini
