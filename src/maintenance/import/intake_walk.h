#pragma once

// The AddFiles mode's walk of the intake folder: its .mp3 files in the order
// they are imported, each with the artist and album its place gives (a file
// directly in the intake folder: Unknown/Unknown; in its subfolder A:
// A/Unknown; deeper, in a folder B: A/B). The intake folder's own files come
// first, then each subfolder's files before the folders below it. Every
// folder is visited once: a folder met again through a link (a link that
// leads back up the tree would otherwise be walked without end) is left out,
// with one log line. A folder that cannot be listed is logged
// ("AddFilesToLibrary" for the intake folder, "AddFolder" below it) and the
// walk goes on.

#include <filesystem>
#include <string>
#include <vector>

namespace kvo::maintenance {

class Logger;

struct IntakeEntry {
  std::string artist;
  std::string album;
  std::filesystem::path path;
};

std::vector<IntakeEntry> WalkIntake(Logger& log, const std::filesystem::path& intake);

}  // namespace kvo::maintenance
