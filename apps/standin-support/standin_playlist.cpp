/*
 * Reads a playlist or a single file into entries with path, display text and length, and writes
 * entries back as an extended M3U. An #EXTINF line is held until the next path line, which uses it
 * up.
 */
#include "standin_playlist.h"

#include <charconv>
#include <fstream>

#include "common/cp1252.h"
#include "common/replaced_file.h"
#include "common/text.h"

namespace kvo::standin {
namespace {

// Windows forms count as absolute too, so "C:\a.mp3" is not joined to the playlist's folder.
bool IsAbsolute(std::string_view path) {
  return path.starts_with('/') || path.starts_with("\\\\") ||
         (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

std::string DisplayOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot is part of the name, so ".mp3" stays whole.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace

std::vector<Entry> ReadEntries(const std::filesystem::path& file) {
  std::vector<Entry> entries;
  if (!EqualsNoCase(file.extension().native(), ".m3u")) {
    entries.push_back({file.native(), DisplayOf(file.native()), 0});
    return entries;
  }
  // A file that cannot be opened yields no lines and so an empty list.
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  int length = 0;
  std::string display;
  while (std::getline(in, bytes)) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    const std::string line = DecodeTextLine(bytes);
    const std::string_view trimmed = Trim(line);
    if (trimmed.starts_with("#EXTINF:")) {
      const std::string_view rest = trimmed.substr(8);
      const std::size_t comma = rest.find(',');
      const std::string_view seconds = Trim(rest.substr(0, comma));
      // std::from_chars leaves its target alone on failure, so an earlier length must be cleared
      // first. A length of -1 becomes 0.
      length = 0;
      std::from_chars(seconds.data(), seconds.data() + seconds.size(), length);
      if (length < 0) length = 0;
      display = comma == std::string_view::npos ? std::string() : std::string(rest.substr(comma + 1));
    } else if (!trimmed.empty() && !trimmed.starts_with('#')) {
      std::string path(trimmed);
      if (!IsAbsolute(path)) path = (file.parent_path() / path).native();
      entries.push_back({path, display.empty() ? DisplayOf(path) : display, length});
      // Without this reset, a path with no #EXTINF line would inherit the previous entry's text
      // and length.
      length = 0;
      display.clear();
    }
  }
  return entries;
}

void WriteEntries(const std::filesystem::path& file, const std::vector<Entry>& entries) {
  std::string text = "#EXTM3U\n";
  for (const Entry& entry : entries) {
    text += "#EXTINF:" + std::to_string(entry.length) + ',' + entry.display + '\n' + entry.path + '\n';
  }
  ReplaceFileContents(file, text);
}

}  // namespace kvo::standin
