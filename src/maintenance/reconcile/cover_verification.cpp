#include "maintenance/reconcile/cover_verification.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "common/path_text.h"
#include "common/text.h"
#include "maintenance/folders/folder_listing.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/read_ahead/music_folder_scan.h"
#include "maintenance/run/library_form.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPlaceholder = "notfnd.jpg";

bool IsJpeg(const fs::path& file) { return HasExtension(file, ".jpg") || HasExtension(file, ".jpeg"); }

// A .jpg, .jpeg or .gif file's name.
bool IsCoverName(std::string_view name) {
  return NameHasExtension(name, ".jpg") || NameHasExtension(name, ".jpeg") || NameHasExtension(name, ".gif");
}

// The list of covers (CoverList) with the look-ups of findExactRecord: by
// name without case, then by name without case and apostrophes; the first
// cover in list order wins. Covers are also found by their full path.
class CoverList {
 public:
  struct Cover {
    std::string name;
    std::string path;
    bool processed = false;
  };

  void Add(const fs::path& file) {
    const std::size_t index = covers_.size();
    covers_.push_back({file.filename().string(), file.string(), false});
    by_name_.try_emplace(db::FoldCase(covers_.back().name), index);
    by_loose_name_.try_emplace(LooseName(covers_.back().name), index);
    by_path_.try_emplace(covers_.back().path, index);
  }

  // findExactRecord.
  std::optional<std::size_t> FindExact(std::string_view name) const {
    if (name.find('\'') == std::string_view::npos) {
      if (const auto found = by_name_.find(db::FoldCase(name)); found != by_name_.end()) return found->second;
    }
    if (const auto found = by_loose_name_.find(LooseName(name)); found != by_loose_name_.end()) return found->second;
    return std::nullopt;
  }

  std::optional<std::size_t> FindPath(const std::string& path) const {
    if (const auto found = by_path_.find(path); found != by_path_.end()) return found->second;
    return std::nullopt;
  }

  // Sorted by name (without case); the look-ups are not used after this.
  std::vector<Cover> Sorted() const {
    std::vector<Cover> sorted = covers_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Cover& a, const Cover& b) { return db::CompareFolded(a.name, b.name) < 0; });
    return sorted;
  }

  Cover& operator[](std::size_t index) { return covers_[index]; }
  bool Empty() const noexcept { return covers_.empty(); }

 private:
  static std::string LooseName(std::string_view name) { return ReplaceAll(ToLowerAscii(name), "'", ""); }

  std::vector<Cover> covers_;
  std::map<std::string, std::size_t> by_name_;
  std::map<std::string, std::size_t> by_loose_name_;
  std::map<std::string, std::size_t> by_path_;
};

// The name's extension: the last four characters, five for ".jpeg".
std::size_t ExtensionLength(std::string_view name) { return HasExtension(fs::path(name), ".jpeg") ? 5 : 4; }

// The file name at the end of a stored path ("/" or "\" separated).
std::string StoredFileName(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) start = i + 1;
  }
  return std::string(path.substr(start));
}

}  // namespace

void RefreshAlbumCovers(LibraryForm& form, PhaseState& shared) {
  Logger& log = form.Log();
  const RunSettings& settings = form.Settings();
  ErrorTrap trap(log, "Refresh Album Covers Error:");
  db::Database& db = form.Connection();
  CoverList list;

  bool have_albums = false;
  trap.Line(10, [&] { have_albums = db.ExecuteScalar("SELECT ID FROM Albums LIMIT 1").has_value(); });
  if (!have_albums) return;

  // The cover folder's own covers: .jpg (and .jpeg) first, then the .gif
  // files that have no .jpg of the same name.
  std::string cover_folder_name;
  const fs::path cover_folder(settings.gAlbumCoverFolder);
  std::error_code error;
  if (settings.gAlbumCoverFolder != "/" && fs::is_directory(cover_folder, error)) {
    cover_folder_name = cover_folder.parent_path().filename().string();
    log.SetItem("1. Scan Albums from Folder");
    if (form.Abort().IsSet()) return;
    std::vector<fs::path> files;
    trap.Line(20, [&] { files = ListFiles(cover_folder); });
    for (const fs::path& file : files) {
      if (IsJpeg(file)) list.Add(file);
    }
    for (const fs::path& file : files) {
      if (!HasExtension(file, ".gif")) continue;
      const std::string name = file.filename().string();
      const std::string stem = name.substr(0, name.size() - 4);
      if (!list.FindExact(stem + ".jpg") && !list.FindExact(stem + ".jpeg")) list.Add(file);
    }
  }
  log.LetPendingEventsRun();
  if (form.Abort().IsSet()) return;

  // The album folders' covers (not the folders named as the cover folder is).
  if (!settings.gLibraryRoot.empty() && fs::is_directory(fs::path(settings.gLibraryRoot), error) && form.Folders()) {
    const LibraryRoads& roads = form.FolderRoads();
    for (const LibraryFolder& library_folder : form.Folders()->Entries()) {
      if (!roads.WalksLibraryFolder(library_folder.path)) continue;
      trap.Line(30, [&] {
        MusicFolderScan& scan = shared.scan;
        for (const auto& artist : scan.AllSubfolders(library_folder.path)) {
          if (!roads.Walks(artist.path)) continue;
          for (const auto& album : scan.AllSubfolders(std::string(artist.path))) {
            if (album.name == cover_folder_name || !roads.Walks(album.path)) continue;
            for (const auto& file : scan.AllFiles(std::string(album.path))) {
              if (IsCoverName(file.name)) list.Add(fs::path(file.path));
            }
          }
        }
      });
    }
  }

  // The covers the albums name: found in the list (by their full path first,
  // so that albums whose covers share a name keep their own), else cleared.
  log.SetItem("2. Compare Albums with Database");
  if (form.Abort().IsSet()) return;
  // Covers are written in batches of whole albums, and only where they change.
  BatchedTransaction batch(db);
  std::optional<db::Statement> set_cover;
  trap.Line(35, [&] { set_cover.emplace(db.Prepare("UPDATE Albums SET ImageFile = ? WHERE ID = ?")); });
  if (!set_cover) return;
  const auto write_cover = [&](std::int64_t id, const std::string& path) {
    batch.Write();
    set_cover->Reset();
    set_cover->BindAll(path, id);
    set_cover->Execute();
    return db.Changes() > 0;
  };
  std::vector<std::pair<std::int64_t, std::string>> named;
  trap.Line(40, [&] {
    db::Statement read = db.Prepare(
        "SELECT ID, ImageFile FROM Albums WHERE ImageFile IS NOT NULL AND ImageFile <> '' "
        "ORDER BY ID");
    while (read.Step()) named.emplace_back(read.GetInt(0), read.GetText(1));
  });
  for (const auto& album : named) {
    const std::int64_t id = album.first;
    const std::string& image_file = album.second;
    trap.Line(50, [&] {
      std::optional<std::size_t> found = list.FindPath(image_file);
      if (!found) found = list.FindExact(StoredFileName(image_file));
      std::string path;
      if (found) {
        list[*found].processed = true;
        path = list[*found].path;
      }
      if (path != image_file) write_cover(id, path);
      batch.UnitDone();
    });
  }

  trap.Line(55, [&] { batch.Commit(); });

  // The other covers, by name: each becomes the cover of its artist's album
  // when that album has none.
  log.SetItem("3. Add New Covers to Database");
  if (form.Abort().IsSet()) return;
  for (const CoverList::Cover& cover : list.Sorted()) {
    if (cover.processed) continue;
    trap.Line(60, [&] {
      const std::size_t dash = cover.name.find(" - ");
      if (dash == std::string::npos) {
        if (cover.name != kPlaceholder) {
          log.LogNote("kvoMusic", "Album Cover " + cover.name + " filename is not of correct Artist - Album format");
        }
        return;
      }
      const std::string artist(Trim(std::string_view(cover.name).substr(0, dash)));
      std::string_view rest = std::string_view(cover.name).substr(dash + 3);
      rest = rest.substr(0, rest.size() - std::min(rest.size(), ExtensionLength(cover.name)));
      const std::string album(Trim(rest));
      db::Statement find = db.Prepare("SELECT ID, ImageFile FROM Albums WHERE Artist = ? AND Title = ? ORDER BY ID LIMIT 1");
      find.BindAll(artist, album);
      if (!find.Step()) {
        log.LogNote("kvoMusic", "Album Cover " + cover.name +
                                    " is in directory but does not have this artist/album in Albums database");
        return;
      }
      const std::int64_t id = find.GetInt(0);
      const std::string image_file = find.GetText(1);
      if (!image_file.empty()) {
        log.LogNote("kvoMusic", "Album Cover " + cover.name + " is in directory but does not match " + image_file +
                                    " in Albums database");
        return;
      }
      const bool written = write_cover(id, cover.path);
      batch.UnitDone();
      if (!written) {
        log.LogMessage("kvoMusic", "Album cover record ID " + std::to_string(id) + " could not be found on second read");
        return;
      }
      log.LogNote("kvoMusic", "Album Cover " + cover.name + " added to Albums database");
    });
  }
  trap.Line(70, [&] { batch.Commit(); });
}

}  // namespace kvo::maintenance
