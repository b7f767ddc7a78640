#pragma once

// The playlist of the Winamp stand-in, read from and written to .m3u files
// the way Winamp does.

#include <filesystem>
#include <string>
#include <vector>

namespace kvo::standin {

struct Entry {
  std::string path;
  // The text Winamp shows: the #EXTINF text, else the file name without extension.
  std::string display;
  // Seconds; 0 when unknown.
  int length = 0;
};

// One entry per line that is neither blank nor begins with "#", in file
// order; an "#EXTINF:<seconds>,<text>" line gives length and text to the next
// entry. Relative paths are taken from the playlist's folder. UTF-8, with
// Windows-1252 for bytes that are not valid UTF-8. A file that is no .m3u is
// one entry. A file that cannot be read gives no entries.
std::vector<Entry> ReadEntries(const std::filesystem::path& file);

// Writes "#EXTM3U", then "#EXTINF:<seconds, 0 when unknown>,<text>" and the path for
// each entry. The file is replaced atomically. Throws std::runtime_error.
void WriteEntries(const std::filesystem::path& file, const std::vector<Entry>& entries);

}  // namespace kvo::standin
