/*
 * Gathers generated playlists in memory, then writes their files and records them in table
 * Playlists. BeginGroup selects a series of files by its cleaned, case-folded name, and
 * AddSplitting or AddWhole append to the last file of that series. Write puts out the files
 * changed since the previous call and registers each one written. The series outlive a Write, so a
 * later group of the same name, even of the other kind, goes on in the same files.
 */
#include "maintenance/playlists/generated_playlists.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/replaced_file.h"
#include "common/text.h"
#include "maintenance/names/name_cleaners.h"
#include "maintenance/playlists/playlist_files.h"
#include "maintenance/run/library_form.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {
namespace {

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

std::string GeneratedPlaylists::FileBaseName(const std::string& base, std::size_t k) {
  // The first file has the bare name, later ones a number of at least three digits: "Rock",
  // "Rock001", "Rock002", and "Rock1000" for k = 1000.
  if (k == 0) return base;
  char digits[24];
  std::snprintf(digits, sizeof digits, "%03zu", k);
  return base + digits;
}

bool GeneratedPlaylists::BeginGroup(std::string_view name, PlaylistKind kind) {
  kind_ = kind;
  current_base_ = NoPlaylistNasties(name);
  if (current_base_.empty() || HasControlCharacter(current_base_)) {
    form_.Log().LogNote("kvoMusic", "Generate New Playlists: no playlist for \"" + std::string(name) +
                                        "\" because its name gives no file name");
    // With no current series both add methods return at once, so entries cannot land in the group
    // before.
    current_ = nullptr;
    return false;
  }
  // Finds the series or creates an empty one. Folding makes genre "Rock" and artist "ROCK" share a
  // series, so that they do not compete for names differing only in letter case.
  current_ = &series_[db::FoldCase(current_base_)];
  return true;
}

void GeneratedPlaylists::NewFile() {
  // A series keeps the spelling of its first file: when "ROCK" continues "Rock", the next file is
  // "Rock001".
  const std::string& base = current_->empty() ? current_base_ : current_->front().base_name;
  std::string text(kPlaHeader);
  text += '\n';
  current_->push_back(File{FileBaseName(base, current_->size()), std::move(text), 0, false, false, false});
}

// A file that takes entries of both kinds ends up with both marks, which Register stores as
// AutoGenre and AutoArtist.
void GeneratedPlaylists::Add(File& file, std::string_view entry) {
  file.text += entry;
  file.text += '\n';
  ++file.entries;
  file.changed = true;
  (kind_ == PlaylistKind::kGenre ? file.genre : file.artist) = true;
}

void GeneratedPlaylists::AddSplitting(std::string_view entry) {
  if (current_ == nullptr) return;
  // A setting of 0 or below counts as 1; a negative one would turn into a huge unsigned length and
  // switch the splitting off. With a length of 2, five entries fill files of 2, 2 and 1.
  const std::size_t length = static_cast<std::size_t>(std::max<int>(form_.Settings().mMaxPlaylistLength, 1));
  if (current_->empty() || current_->back().entries >= length) NewFile();
  Add(current_->back(), entry);
}

void GeneratedPlaylists::AddWhole(std::string_view entry) {
  if (current_ == nullptr) return;
  // Opens a file only for an empty series. After that the entry goes to the last file however long
  // it is, since whole albums are not split.
  if (current_->empty()) NewFile();
  Add(current_->back(), entry);
}

void GeneratedPlaylists::Write() {
  // The rows of the files written go in batches of whole files.
  BatchedTransaction batch(form_.Connection());
  const std::filesystem::path folder = SettingFolder(form_.Settings().gPlayListPath);
  for (auto& [key, series] : series_) {
    for (File& file : series) {
      if (!file.changed) continue;
      // Cleared before the attempt, so a file that fails is not tried again by a later Write
      // unless it gains another entry.
      file.changed = false;
      // Set only once WriteFile has returned, so that a file that could not be written is not
      // registered.
      bool written = false;
      trap_.Line(100, [&] {
        WriteFile(folder, file);
        written = true;
      });
      if (written) trap_.Line(110, [&] {
        Register(file, batch);
        batch.UnitDone();
      });
    }
  }
  trap_.Line(120, [&] { batch.Commit(); });
}

// Names every gathered file, whether or not its writing succeeded. The paths are normalized so
// that they can be compared as text.
std::set<std::filesystem::path> GeneratedPlaylists::Files() const {
  const std::filesystem::path folder = SettingFolder(form_.Settings().gPlayListPath);
  std::set<std::filesystem::path> files;
  for (const auto& [key, series] : series_) {
    for (const File& file : series) files.insert((folder / (file.base_name + ".pla")).lexically_normal());
  }
  return files;
}

void GeneratedPlaylists::WriteFile(const std::filesystem::path& folder, const File& file) {
  if (!FolderExists(folder)) throw std::runtime_error("the playlist folder " + folder.string() + " does not exist");
  // A playlist that holds these entries already is left as it is (an unchanged
  // rerun writes none of its files).
  const std::filesystem::path path = folder / (file.base_name + ".pla");
  // Register runs after this even when the file was left alone, so a missing row is still added.
  if (!FileHolds(path, file.text)) ReplaceFileContents(path, file.text);
}

namespace {

// A Playlists file as the database compares FilePath and Filename (ASCII letters without case).
std::string RegisteredKey(std::string_view folder, std::string_view name) {
  // The null character keeps folder and name apart: without it "ab" with "c" and "a" with "bc"
  // would give the same key.
  return ToLowerAscii(folder) + '\0' + ToLowerAscii(name);
}

}  // namespace

std::map<std::string, GeneratedPlaylists::Registered>& GeneratedPlaylists::RegisteredRows() {
  // The table is read once, at the first registration, and Register keeps the map in step
  // afterwards. The rows are gathered in a local map, so a read that fails halfway leaves nothing
  // behind and the next call starts over.
  if (!registered_) {
    std::map<std::string, Registered> rows;
    db::Statement read =
        form_.Connection().Prepare("SELECT ID, FilePath, Filename, AutoGenre, AutoArtist FROM Playlists ORDER BY ID");
    while (read.Step()) {
      if (read.IsNull(1) || read.IsNull(2)) continue;
      // Where several rows name the same file, the first one stays, which is the one with the
      // lowest ID.
      rows.try_emplace(RegisteredKey(read.GetText(1), read.GetText(2)),
                       Registered{read.GetInt(0), read.GetInt(3) != 0, read.GetInt(4) != 0});
    }
    registered_ = std::move(rows);
  }
  return *registered_;
}

void GeneratedPlaylists::Register(const File& file, BatchedTransaction& batch) {
  db::Database& db = form_.Connection();
  const std::string& folder = form_.Settings().gPlayListPath;
  std::map<std::string, Registered>& rows = RegisteredRows();
  const std::string key = RegisteredKey(folder, file.base_name);
  const auto found = rows.find(key);
  batch.Write();
  if (found == rows.end()) {
    db.ExecuteCommand(
        "INSERT INTO Playlists (FilePath, Filename, AutoGenre, AutoArtist, Type, DeviceCode, Browser, Device)"
        " VALUES (?, ?, ?, ?, '.pla', '', 0, 0)",
        folder, file.base_name, file.genre, file.artist);
    // Remembered at once, so that a second Write that changes the same file updates this row
    // instead of inserting another.
    rows.emplace(key, Registered{db.LastInsertRowId(), file.genre, file.artist});
    return;
  }
  // Only a flag that is not set yet is written.
  Registered& row = found->second;
  if (file.genre && !row.genre) {
    db.ExecuteCommand("UPDATE Playlists SET AutoGenre = 1 WHERE ID = ?", row.id);
    // Follows the statement, so that a failed update leaves the remembered flag unset. Flags are
    // only ever set here; a file that no longer has entries of a kind keeps its old mark.
    row.genre = true;
  }
  if (file.artist && !row.artist) {
    db.ExecuteCommand("UPDATE Playlists SET AutoArtist = 1 WHERE ID = ?", row.id);
    row.artist = true;
  }
}

}  // namespace kvo::maintenance
