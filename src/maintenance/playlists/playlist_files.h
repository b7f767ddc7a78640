#pragma once

// The playlist folders and .pla files as the playlist operations of the
// maintenance run read and write them. A .pla playlist is the line
// "CDJ Playlist V1.1", then one entry a line: the album's CDJID, one space and
// the zero-based track number, or "-1" for the whole album. Lines are written
// in UTF-8, each ended by "\n"; reading takes UTF-8 and falls back to
// Windows-1252 for other bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::maintenance {

inline constexpr std::string_view kPlaHeader = "CDJ Playlist V1.1";

// The folder a folder setting of the run names (the setting with its final
// "/"): the path without that "/". The empty setting names no folder: "".
std::filesystem::path SettingFolder(std::string_view setting);

// True when the path names an existing folder; false for "".
bool FolderExists(const std::filesystem::path& folder);

// Why the folder setting `key` ("PlayListPath") names no folder to work in,
// as one line: "PlayListPath is not set", or "the folder X that PlayListPath
// names does not exist"; nothing when it names one.
std::optional<std::string> WhyNoSettingFolder(std::string_view key, std::string_view setting);

// The files directly in the folder as ListFiles lists them, or nothing when
// the folder does not exist or cannot be listed.
std::optional<std::vector<std::filesystem::path>> FilesIfListed(const std::filesystem::path& folder);

// The lines of a text file without their line breaks. Throws
// std::runtime_error when the file cannot be opened or read.
std::vector<std::string> ReadTextLines(const std::filesystem::path& file);

// Replaces the file's content by the lines, each ended by "\n". The new
// content is written beside the file and then moved over it, so a failure
// leaves the old file as it was. Throws std::runtime_error.
void WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

// The parts of an entry line split at each single space ("a  b" gives "a", "", "b").
std::vector<std::string> EntryParts(std::string_view line);

// The track number of an entry as a 16-bit whole number (halves round to
// even). Throws VbError: type mismatch for a text that is no number,
// overflow outside the 16-bit range.
std::int16_t EntryNumber(std::string_view part);

}  // namespace kvo::maintenance
