/*
 * Picks a random splash image and starts the external program that scales a cover. Both jobs do
 * their file checks inside a trap and leave the outcome in a variable declared outside it, so a
 * logged failure ends in an empty result or no start. The random source is a parameter, which lets
 * a caller decide the pick.
 */
#include "runtime/covers/cover_images.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/cover_name.h"
#include "common/text.h"
#include "platform/host/host_application.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
std::string CleanUpCover(RuntimeState&, std::string_view text) { return kvo::CleanUpCover(text); }

std::string GetRandomSplash(RuntimeState& state) {
  std::mt19937 generator(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  return GetRandomSplash(state, [&generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(generator); });
}

std::string GetRandomSplash(RuntimeState& state, const RandomSource& random) {
  std::vector<std::string> names;
  TrapAndLog(state, "GetRandomSplash", [&] {
    const std::filesystem::path folder = state.settings.gAppPath + "/html" + ReplaceAll(state.settings.gSplPath, "\\", "/");
    // If listing fails partway, the names gathered so far stay and can still be picked.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
  });
  if (names.empty()) return {};
  // With four names, 0.6 gives 2.4 and so index 2. A source that returned 1.0 would give 4, which
  // the next line brings back to 3.
  auto k = static_cast<std::size_t>(std::floor(static_cast<double>(names.size()) * random()));
  if (k >= names.size()) k = names.size() - 1;
  return state.settings.gSplPath + names[k];
}

void ResizeCover(RuntimeState& state, const std::string& cover_file, const std::string& caption) {
  const std::string file = ReplaceAll(cover_file, "\\", "/");
  bool exists = false;
  TrapAndLog(state, "ResizeCover", [&] {
    std::error_code error;
    exists = std::filesystem::is_regular_file(file, error);
    // A missing file is an ordinary case and passes silently; other errors are thrown so that the
    // trap logs them.
    if (error && error != std::errc::no_such_file_or_directory) throw std::system_error(error, file);
    if (exists && (file.find(';') != std::string::npos || state.settings.gAppPath.find(';') != std::string::npos)) {
      // Cleared before the throw, because the trap swallows the exception and the test after it
      // decides whether ScaleImage starts.
      exists = false;
      throw std::invalid_argument("a path holding \";\" cannot be handed to ScaleImage: " + file);
    }
  });
  if (!exists) return;
  const std::string size = std::to_string(state.settings.gPixelWidth);
  const std::string argument =
      file + ";" + state.settings.gAppPath + "/html/kvoMusic/kvoMusic.jpg;" + size + ";" + size + ";" + caption;
  SkipOnError([&] { HostObject(state).launch(state.settings.gAppPath + "/ScaleImage", {argument}); });
}

}  // namespace kvo::runtime
