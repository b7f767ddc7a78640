// kvoMusicCacheMP3: copies the sound files of a playlist into the web
// folder's cache, where a browser's media player fetches them. The plug-in
// starts it after it wrote a playlist's web copy, with one argument: the
// playlist file, "|", and the cache folder. Files already cached are left
// alone; a file that cannot be copied is reported and the next one copied.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "players/wmp/web_copy.h"

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::cerr << "usage: kvoMusicCacheMP3 PLAYLIST|CACHE_FOLDER" << std::endl;
    return 2;
  }
  const std::string argument = argv[1];
  const std::size_t bar = argument.find('|');
  if (bar == std::string::npos || bar == 0 || bar + 1 == argument.size()) {
    std::cerr << "kvoMusicCacheMP3: the argument is not PLAYLIST|CACHE_FOLDER: " << argument << std::endl;
    return 2;
  }
  const std::filesystem::path playlist = argument.substr(0, bar);
  const std::filesystem::path cache = argument.substr(bar + 1);
  std::ifstream in(playlist, std::ios::binary);
  if (!in) {
    std::cerr << "kvoMusicCacheMP3: cannot read " << playlist << std::endl;
    return 1;
  }
  int failures = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::optional<std::string> cached = kvo::wmp::CachedName(line);
    if (!cached) continue;
    try {
      kvo::wmp::CacheSoundFile(kvo::wmp::SoundFilePath(line, playlist), cache, *cached);
    } catch (const std::exception& error) {
      std::cerr << "kvoMusicCacheMP3: " << error.what() << std::endl;
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
} catch (const std::exception& error) {
  std::cerr << "kvoMusicCacheMP3: " << error.what() << std::endl;
  return 1;
}
