/*
 * Turns folder settings into paths and moves playlist text between disk and lists of lines. The
 * folder checks report a missing folder through their results, while reading and writing throw.
 */
#include "maintenance/playlists/playlist_files.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "common/cp1252.h"
#include "common/replaced_file.h"
#include "common/text.h"
#include "common/vb.h"
#include "maintenance/folders/folder_listing.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

fs::path SettingFolder(std::string_view setting) {
  // Only one slash is cut: "lists//" gives "lists/".
  if (setting.ends_with('/')) setting.remove_suffix(1);
  return fs::path(std::string(setting));
}

bool FolderExists(const fs::path& folder) {
  std::error_code error;
  // With the error code, a path that cannot be examined gives false instead of throwing.
  return !folder.empty() && fs::is_directory(folder, error);
}

std::optional<std::string> WhyNoSettingFolder(std::string_view key, std::string_view setting) {
  const fs::path folder = SettingFolder(setting);
  if (folder.empty()) return std::string(key) + " is not set";
  if (FolderExists(folder)) return std::nullopt;
  return "the folder " + folder.string() + " that " + std::string(key) + " names does not exist";
}

std::optional<std::vector<fs::path>> FilesIfListed(const fs::path& folder) {
  if (!FolderExists(folder)) return std::nullopt;
  try {
    return ListFiles(folder);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> ReadTextLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file.string());
  std::vector<std::string> lines;
  std::string bytes;
  while (std::getline(in, bytes)) lines.push_back(DecodeTextLine(bytes));
  // The loop ends alike at the end of the file and on a read error; this check keeps a partly read
  // list from passing as the whole file, which a caller may write back.
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  return lines;
}

void WriteTextLines(const fs::path& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  ReplaceFileContents(file, text);
}

std::vector<std::string> EntryParts(std::string_view line) { return Split(line, " "); }

// Halves go to the even neighbour: "2.5" gives 2, "3.5" gives 4.
std::int16_t EntryNumber(std::string_view part) { return ToInteger(Variant(part)); }

}  // namespace kvo::maintenance
