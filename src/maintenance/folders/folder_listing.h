#pragma once

// A folder's files and subfolders in the order the maintenance walks take
// them: by name, without regard to letter case (as the library's file
// systems have always listed them), so that "the first image of the folder"
// and every walk are the same on every run.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::maintenance {

// The regular files directly in the folder. Throws std::filesystem::filesystem_error
// when the folder cannot be read.
std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder);

// The folders directly in the folder. Throws as ListFiles.
std::vector<std::filesystem::path> ListSubfolders(const std::filesystem::path& folder);

// An entry of a listing: its name, and whether it is a symbolic link (to a
// file or folder, as the listing wants).
struct ListedName {
  std::string name;
  bool link = false;
};

// The names alone of ListFiles and ListSubfolders, in their order.
std::vector<std::string> ListFileNames(const std::filesystem::path& folder);
std::vector<std::string> ListSubfolderNames(const std::filesystem::path& folder);
// The same, each name with whether it is a link.
std::vector<ListedName> ListFileEntries(const std::filesystem::path& folder);
std::vector<ListedName> ListSubfolderEntries(const std::filesystem::path& folder);

// True when the name ends in the extension (".mp3"), without regard to case.
bool HasExtension(const std::filesystem::path& file, std::string_view extension) noexcept;
bool NameHasExtension(std::string_view name, std::string_view extension) noexcept;

}  // namespace kvo::maintenance
