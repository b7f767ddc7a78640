/*
 * Turns Winamp's raw values and a slot's settings into texts, numbers and paths; each result
 * depends on the arguments alone, and the disk is not looked at.
 */
#include "players/winamp/winamp_format.h"

#include <cmath>

#include "common/path_text.h"
#include "common/text.h"
#include "common/vb.h"

namespace kvo::winamp {

std::int32_t VolumePercent(std::int64_t winamp_volume) {
  // Divided as a double: 32 gives 12.5, a half that whole-number division would drop before the
  // rounding.
  return static_cast<std::int32_t>(BankersRound(static_cast<double>(winamp_volume) * 100.0 / 256.0));
}

std::string LengthText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // The last two characters are kept: 5 gives "005", then "05".
  const std::string two_digits = "00" + std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + two_digits.substr(two_digits.size() - 2);
}

std::string WinampClassName(std::int16_t slot) { return "kvoMusic" + std::to_string(slot); }

std::vector<std::string> WinampArguments(std::int16_t slot, const std::string& playlist_file) {
  std::vector<std::string> arguments{"/CLASS=" + WinampClassName(slot)};
  // Without a file the class stands alone, with no empty argument after it.
  if (!playlist_file.empty()) arguments.push_back(playlist_file);
  return arguments;
}

std::filesystem::path WinampPlaylistFile(std::string_view executable_file) {
  // The position found here is used in the original path, so lower-casing must keep every
  // character's place.
  const std::string lower = ToLowerAscii(executable_file);
  const std::size_t at = lower.find("winamp.exe");
  if (at != std::string::npos) {
    std::string path(executable_file);
    path.replace(at, 10, "winamp.m3u");
    return path;
  }
  return std::filesystem::path(executable_file).parent_path() / "winamp.m3u";
}

}  // namespace kvo::winamp
