#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::setup {

// The server-side chooser of a folder or file box: it browses only below
// its roots (the host folder and the configured library folders), one
// folder at a time. Names that it is given to enter or choose are refused
// when they hold a separator, "..", or a control character, so a choice is
// always a real entry of the folder shown. Host thread only.
class Chooser {
 public:
  enum class Kind {
    kFolder,
    kDatabase,
    kProgram
  };

  // Opens for the box `field` at `start` when that lies below a root (else
  // at the first root); `title` is shown above the listing.
  void Open(std::string field, Kind kind, std::string title, std::vector<std::filesystem::path> roots,
            const std::string& start);
  void Close() noexcept { field_.clear(); }
  bool IsOpen() const noexcept { return !field_.empty(); }

  // Enters a subfolder of the folder shown; false when refused or missing.
  bool Enter(std::string_view name);
  // Goes one folder up, not above the root.
  void Up();
  // Shows root `index`.
  bool ShowRoot(std::size_t index);

  // The folder shown (a folder chooser's choice).
  std::string Folder() const;
  // A file of the folder shown that the filter lets through, as a full
  // path; nothing when refused or filtered out.
  std::optional<std::string> File(std::string_view name) const;

  // The subfolders and the files the filter lets through, sorted.
  std::vector<std::string> Subfolders() const;
  std::vector<std::string> Files() const;

  const std::string& Field() const noexcept { return field_; }
  const std::string& Title() const noexcept { return title_; }
  Kind KindOf() const noexcept { return kind_; }
  const std::vector<std::filesystem::path>& Roots() const noexcept { return roots_; }

  // A name that may become part of a path: not empty, no separator, not "."
  // or "..", no control character.
  static bool IsPlainName(std::string_view name) noexcept;

 private:
  bool Passes(const std::filesystem::path& file) const;

  std::string field_;
  std::string title_;
  Kind kind_ = Kind::kFolder;
  std::vector<std::filesystem::path> roots_;
  std::size_t root_ = 0;
  std::vector<std::string> below_;  // the components below the root
};

}  // namespace kvo::setup
