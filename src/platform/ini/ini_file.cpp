/*
 * Reads, edits and writes INI files while keeping the lines it does not understand. Parse turns
 * the text into a list of lines, each a section header, an entry or something else; lookups and
 * edits work on that list, and Text joins it again for Save. Files are opened first and checked
 * through the open descriptor, so that folders, devices and oversized files are refused before
 * reading. The rest serves writers: LockFile gives one process at a time the file, and
 * RemoveStaleTemporaries clears what writers that have ended left behind.
 */
#include "platform/ini/ini_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/cp1252.h"
#include "common/replaced_file.h"
#include "common/text.h"

namespace kvo::ini {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kTemporaryMark = ".tmp.";

// Reads errno, so it must be called before anything else can change it.
std::runtime_error SystemError(const std::string& what, const std::filesystem::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// What a file that is not a regular file is, for the message that refuses it.
const char* KindOf(mode_t mode) noexcept {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// Whole mebibytes are shortened, anything else stays exact: 8388608 becomes "8 MiB", 1536 becomes
// "1536 bytes".
std::string SizeText(std::uintmax_t bytes) {
  if (bytes >= (std::uintmax_t{1} << 20) && bytes % (std::uintmax_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

std::runtime_error TooLarge(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  return std::runtime_error(path.string() + " holds more than " + SizeText(max_bytes) +
                            ", more than a file of its kind ever holds: left as it is");
}

// Refuses what the open descriptor stands for unless it is a regular file
// within the bound; `path` names it in the message.
void CheckDescriptor(int fd, const std::filesystem::path& path, std::uintmax_t max_bytes) {
  struct stat info {};
  // Asks the descriptor and not the path, so the answer is about the very file that will be read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) throw SystemError("cannot read", path);
  if (!S_ISREG(info.st_mode)) {
    throw std::runtime_error(path.string() + " is " + KindOf(info.st_mode) + ", not a regular file: left as it is");
  }
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) throw TooLarge(path, max_bytes);
}

bool HasLineBreak(std::string_view text) noexcept { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile file;
  // Left in the text, the mark would stick to the first line and a "[" after it would no longer
  // open a section. The flag lets Text() write it back.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    file.byte_order_mark_ = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // A last line without a line break is taken whole, and a break at the very end adds no empty
    // line after it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Every carriage return at the end belongs to the line break: a value
    // keeping one would lose it when the file is written again.
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    Line line;
    line.text = DecodeText(raw);
    const std::string_view trimmed = Trim(line.text);
    if (!trimmed.empty() && trimmed.front() == '[') {
      // The first "]" ends the name and the rest of the line is ignored for lookups. A "[" without
      // "]" makes no section, and UnreadLines reports it.
      const std::size_t close = trimmed.find(']');
      if (close != std::string_view::npos) {
        line.kind = Line::Kind::Section;
        line.name = std::string(Trim(trimmed.substr(1, close - 1)));
      }
    } else if (!trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#') {
      // Only the first "=" splits, and only the name is trimmed: "a = b=c" has the name "a" and
      // the value " b=c", leading space included.
      const std::size_t equals = line.text.find('=');
      if (equals != std::string::npos && !Trim(std::string_view(line.text).substr(0, equals)).empty()) {
        line.kind = Line::Kind::Entry;
        line.name = std::string(Trim(std::string_view(line.text).substr(0, equals)));
        line.value = line.text.substr(equals + 1);
      }
    }
    file.lines_.push_back(std::move(line));
  }
  return file;
}

IniFile IniFile::Load(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  const FileDescriptor fd = OpenWithoutWaiting(path.c_str(), O_RDONLY);
  if (!fd.IsOpen()) {
    // A file that does not exist reads as an empty one; every other failure to open throws.
    if (errno == ENOENT) return IniFile();
    throw SystemError("cannot open", path);
  }
  CheckDescriptor(fd.Get(), path, max_bytes);
  return Parse(detail::ReadDescriptor(fd.Get(), path, max_bytes));
}

// Makes the same checks as Load without reading the contents; a missing file passes here too.
void CheckFile(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  const FileDescriptor fd = OpenWithoutWaiting(path.c_str(), O_RDONLY);
  if (!fd.IsOpen()) {
    if (errno == ENOENT) return;
    throw SystemError("cannot open", path);
  }
  CheckDescriptor(fd.Get(), path, max_bytes);
}

// The first header of that name wins, so entries under a later header of the same name are not
// found by key.
std::size_t IniFile::FindSection(std::string_view section) const {
  const std::string_view wanted = Trim(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Line::Kind::Section && EqualsNoCase(lines_[i].name, wanted)) return i;
  }
  return std::string::npos;
}

// The index one past the section's last line, which is lines_.size() for the last section. Callers
// rule out npos first, as npos + 1 wraps round to 0.
std::size_t IniFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Line::Kind::Section) ++i;
  return i;
}

// When a key stands twice in the section, the first one counts, for reading as well as for Set and
// Remove.
std::size_t IniFile::FindEntry(std::string_view section, std::string_view key) const {
  const std::size_t header = FindSection(section);
  if (header == std::string::npos) return std::string::npos;
  const std::string_view wanted = Trim(key);
  const std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind == Line::Kind::Entry && EqualsNoCase(lines_[i].name, wanted)) return i;
  }
  return std::string::npos;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const std::size_t at = FindEntry(section, key);
  if (at == std::string::npos) return std::nullopt;
  return lines_[at].value;
}

// The default stands in only for a missing key; a key with an empty value returns the empty text.
std::string IniFile::Get(std::string_view section, std::string_view key, std::string_view default_value) const {
  auto found = Find(section, key);
  return found ? std::move(*found) : std::string(default_value);
}

bool IniFile::IsKeyName(std::string_view key) noexcept {
  const std::string_view name = Trim(key);
  // A key that begins as a section header or a comment would not read back as a key.
  return !name.empty() && !HasLineBreak(key) && name.find('=') == std::string_view::npos && name.front() != '[' &&
         name.front() != ';' && name.front() != '#';
}

// All arguments are checked before any line is touched, so a refused call leaves the contents as
// they were. The checks keep out whatever would split into other lines or names when the text is
// parsed again.
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view section_name = Trim(section);
  const std::string_view key_name = Trim(key);
  if (HasLineBreak(section) || section_name.find(']') != std::string_view::npos) {
    throw std::invalid_argument("INI section name not allowed: " + std::string(section));
  }
  if (!IsKeyName(key)) throw std::invalid_argument("INI key name not allowed: " + std::string(key));
  if (HasLineBreak(value)) throw std::invalid_argument("INI value holds a line break, key " + std::string(key));

  const std::size_t existing = FindEntry(section_name, key_name);
  if (existing != std::string::npos) {
    // The line keeps its place and the spelling of its name, but not the spaces around "=":
    // setting "Key = 1" to "2" under the name "key" gives "Key=2".
    Line& line = lines_[existing];
    line.value = std::string(value);
    line.text = line.name + "=" + line.value;
    return;
  }
  Line entry;
  entry.kind = Line::Kind::Entry;
  entry.name = std::string(key_name);
  entry.value = std::string(value);
  entry.text = entry.name + "=" + entry.value;

  std::size_t header = FindSection(section_name);
  // A new section goes to the end of the file, with the entry directly below its header.
  if (header == std::string::npos) {
    Line head;
    head.kind = Line::Kind::Section;
    head.name = std::string(section_name);
    head.text = "[" + head.name + "]";
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(entry));
    return;
  }
  // After the section's last entry, so that blank lines and comments that
  // stand before the next section stay there.
  std::size_t insert_at = header + 1;
  const std::size_t end = SectionEnd(header);
  // With the header at 4, entries at 5 and 6 and a comment at 7, insert_at ends as 7 and the
  // comment moves down. A section without entries takes the new one right below its header.
  for (std::size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind == Line::Kind::Entry) insert_at = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(entry));
}

// Takes out one line only. Comments around it stay, and so does the section header, even when no
// entry is left.
bool IniFile::Remove(std::string_view section, std::string_view key) {
  const std::size_t at = FindEntry(section, key);
  if (at == std::string::npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

// Entries come in file order, with repeated keys included, unlike Find, which sees the first only.
std::vector<IniFile::Entry> IniFile::Section(std::string_view section) const {
  std::vector<Entry> entries;
  const std::size_t header = FindSection(section);
  if (header == std::string::npos) return entries;
  const std::size_t end = SectionEnd(header);
  // An upper bound, since comments and blank lines are counted too.
  entries.reserve(end - header - 1);
  for (std::size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind == Line::Kind::Entry) entries.emplace_back(lines_[i].name, lines_[i].value);
  }
  return entries;
}

// Names come as the file spells them, and a header that stands twice is listed twice.
std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind == Line::Kind::Section) names.push_back(line.name);
  }
  return names;
}

// A comment or an empty section already counts as content; only blank lines, or no lines at all,
// make a file blank.
bool IniFile::Blank() const noexcept {
  for (const Line& line : lines_) {
    if (line.kind != Line::Kind::Other || !Trim(line.text).empty()) return false;
  }
  return true;
}

std::vector<std::string> IniFile::UnreadLines() const {
  std::vector<std::string> unread;
  bool in_section = false;
  for (const Line& line : lines_) {
    const std::string_view trimmed = Trim(line.text);
    // Entries above the first header belong to no section, so FindEntry cannot reach them and they
    // are reported as unread.
    in_section = in_section || line.kind == Line::Kind::Section;
    const bool other = line.kind == Line::Kind::Other && !trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#';
    if (other || (line.kind == Line::Kind::Entry && !in_section)) unread.push_back(line.text);
  }
  return unread;
}

// Every line ends in a plain newline, so CR LF breaks become LF and a last line without a break
// gains one.
std::string IniFile::Text() const {
  std::string text;
  if (byte_order_mark_) text += kByteOrderMark;
  for (const Line& line : lines_) {
    text += line.text;
    text += '\n';
  }
  return text;
}

void IniFile::Save(const std::filesystem::path& path) const {
  ReplaceFileContents(path, Text(), {.synced = true, .mode = 0644});
}

std::vector<std::filesystem::path> RemoveStaleTemporaries(const std::filesystem::path& folder) noexcept {
  std::vector<std::filesystem::path> removed;
  try {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      const std::string name = it->path().filename().string();
      // NAME.tmp.PID.N: the writer's process id and a count, both digits.
      const std::size_t mark = name.rfind(kTemporaryMark);
      // A mark at the very start leaves no NAME before it, so the file is not one of these
      // temporaries.
      if (mark == std::string::npos || mark == 0) continue;
      const std::string_view rest = std::string_view(name).substr(mark + kTemporaryMark.size());
      const std::size_t dot = rest.find('.');
      // For "a.ini.tmp.1234.5" the rest is "1234.5" and dot is 4. Both numbers must be there, and
      // at most nine digits of process id keep the conversion below within range.
      if (dot == std::string_view::npos || dot == 0 || dot > 9 || dot + 1 == rest.size()) continue;
      if (rest.find_first_not_of("0123456789.") != std::string_view::npos) continue;
      // A second dot after the first means a different naming pattern, so the file is left alone.
      if (rest.find('.', dot + 1) != std::string_view::npos) continue;
      const pid_t writer = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dot))));
      // Signal 0 delivers nothing and only asks whether the process exists; EPERM means that it
      // does but belongs to another user. A running writer may still be about to use its
      // temporary, so that file stays.
      const bool running = writer == ::getpid() || ::kill(writer, 0) == 0 || errno == EPERM;
      if (running || !it->is_regular_file(error)) continue;
      // A file that cannot be removed is passed over: the loop's increment sets `error` anew, so
      // the walk goes on.
      if (std::filesystem::remove(it->path(), error)) removed.push_back(it->path());
    }
  } catch (const std::exception&) {
    // Out of memory listing a folder: what is left stays for the next start.
  }
  return removed;
}

namespace detail {

// Waits until this process holds the exclusive lock on the file at the path, creating the file if
// need be, and returns the descriptor. The lock lasts as long as that descriptor stays open, so
// the caller must keep it during the whole read, change and save.
FileDescriptor LockFile(const std::filesystem::path& path) {
  for (;;) {
    FileDescriptor fd = OpenWithoutWaiting(path.c_str(), O_RDWR | O_CREAT);
    if (!fd.IsOpen()) throw SystemError("cannot open", path);
    // Before the lock: another program may hold a lock on a FIFO or device for ever.
    CheckDescriptor(fd.Get(), path, std::numeric_limits<std::uintmax_t>::max());
    while (::flock(fd.Get(), LOCK_EX) != 0) {
      // A signal can interrupt the wait; that alone is tried again.
      if (errno != EINTR) throw SystemError("cannot lock", path);
    }
    // The file may have been replaced while we waited: the lock must be on
    // the file that now stands at the path.
    struct stat held {};
    struct stat current {};
    // Device and inode together identify a file. When they differ, or the path is gone, the lock
    // is on a file that others no longer open, so the loop starts again with the current one.
    if (::fstat(fd.Get(), &held) == 0 && ::stat(path.c_str(), &current) == 0 && held.st_dev == current.st_dev &&
        held.st_ino == current.st_ino) {
      return fd;
    }
  }
}

// Reads the open descriptor to its end. ReadAll reports a passed bound as EFBIG, which gets the
// same message as a file found too large before reading.
std::string ReadDescriptor(int fd, const std::filesystem::path& path, std::uintmax_t max_bytes) {
  std::string data;
  // A file that grows while it is read passes the bound.
  if (!ReadAll(fd, data, static_cast<std::size_t>(std::min<std::uintmax_t>(max_bytes, SIZE_MAX)))) {
    if (errno == EFBIG) throw TooLarge(path, max_bytes);
    throw SystemError("cannot read", path);
  }
  return data;
}

}  // namespace detail
}  // namespace kvo::ini
