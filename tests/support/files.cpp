/*
 * Reads and writes whole files in binary mode and cuts texts into lines; OnMusicDisk goes through
 * a playlist once, copies other lines unchanged and makes its tracks through WriteFile.
 */
#include "support/files.h"

#include <algorithm>

#include <fstream>
#include <sstream>

namespace kvo::test {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& file, std::string_view text) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string OnMusicDisk(const std::string& text, const std::filesystem::path& music) {
  constexpr std::string_view kMusic = "/music/";
  std::string written;
  written.reserve(text.size() + text.size() / 4);
  std::size_t made = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Without a further "\n" find gives npos, which min brings down to the text's size; `at` then
    // passes it and the loop ends.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    if (line.starts_with(kMusic)) {
      // The "\r" must come off before the path is made, or it would be part of the file's name.
      const bool ends_in_return = line.ends_with('\r');
      if (ends_in_return) line.remove_suffix(1);
      const std::filesystem::path track = music / line.substr(kMusic.size());
      // Tracks already there count too, so at most kTracksMade items are looked up on the disk.
      if (made < kTracksMade) {
        ++made;
        if (!std::filesystem::exists(track)) WriteFile(track, "ID3");
      }
      written += track.native();
      if (ends_in_return) written += '\r';
    } else {
      written += line;
    }
    if (end < text.size()) written += '\n';
  }
  return written;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace kvo::test
