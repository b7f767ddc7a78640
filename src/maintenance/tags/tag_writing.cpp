#include "maintenance/tags/tag_writing.h"

#include <fcntl.h>

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/cp1252.h"
#include "common/text.h"
#include "common/vb.h"
#include "maintenance/folders/folder_listing.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/id3/trailer_batch.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/read_ahead/library_rows.h"
#include "maintenance/run/library_form.h"
#include "maintenance/tags/expected_tags.h"
#include "maintenance/tags/genre_table.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;
namespace {

// Every occurrence of `what` removed, found without regard to ASCII case.
std::string RemoveNoCase(std::string_view text, std::string_view what) {
  if (what.empty()) return std::string(text);
  const std::string lower_what = ToLowerAscii(what);
  std::string result;
  std::string_view rest = text;
  while (true) {
    const std::size_t at = ToLowerAscii(rest).find(lower_what);
    if (at == std::string::npos) break;
    result += rest.substr(0, at);
    rest.remove_prefix(at + what.size());
  }
  result += rest;
  return result;
}

// The first `count` characters of a text.
std::string LeftCharacters(std::string_view text, std::size_t count) {
  std::string result;
  std::size_t taken = 0;
  for (const char32_t c : Utf8CodePoints(text)) {
    if (taken++ == count) break;
    AppendUtf8(result, c);
  }
  return result;
}

std::size_t CharacterCount(std::string_view text) { return Utf8CodePoints(text).size(); }

}  // namespace

std::string LibraryFileTitle(std::string_view file_name, std::string_view artist) {
  return RemoveNoCase(RemoveNoCase(file_name, ".mp3"), std::string(artist) + " - ");
}

std::string GetID3Info(Logger& log, db::Database& db, std::string_view artist, std::string_view album,
                       std::string_view title) {
  ErrorTrap trap(log, "GetID3Info Management");
  trap.SetDescriptionInMessage(true);
  std::optional<ExpectedTags> tags;
  trap.Line(20, [&] {
    LibraryRows rows;
    tags = ExpectedTags::Of(rows, db);
  });
  return (tags ? *tags : ExpectedTags()).Get(artist, album, title);
}

bool TagDiffers(const std::vector<std::string>& current, const std::vector<std::string>& expected) {
  for (std::size_t i = 0; i < kID3Widths.size(); ++i) {
    const std::string have = i < current.size() ? current[i] : std::string();
    const std::string want = i < expected.size() ? expected[i] : std::string();
    if (have.empty() && !want.empty()) return true;
    if (i == 7 && IsNumeric(have) && IsNumeric(want)) {
      if (ToDouble(Variant(have)) != ToDouble(Variant(want))) return true;
      continue;
    }
    const std::string cut(Trim(LeftCharacters(want, CharacterCount(have))));
    const std::string kept(Trim(have));
    if (i == 8 ? !EqualsNoCase(cut, kept) : cut != kept) return true;
  }
  return false;
}

namespace {

// A music file opened once for its tag: for reading and writing when the
// system lets it, else for reading alone (its rewrite then fails as a
// write to it fails).
struct OpenedMusicFile {
  FileDescriptor fd;
  bool writable = false;
  FileTrailer read;
};

// Throws std::runtime_error when the file cannot be read.
OpenedMusicFile OpenMusicFile(const std::string& path) {
  OpenedMusicFile file{FileDescriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC)), true, {}};
  if (!file.fd.IsOpen()) {
    file.fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    file.writable = false;
    if (!file.fd.IsOpen()) throw std::runtime_error(SystemErrorText("Cannot read file " + path));
  }
  file.read = ReadFileTrailer(file.fd.Get(), path);
  return file;
}

// One walk of the library's artist and album folders, its tags compared with
// what the database expects and the differing ones rewritten in batches.
class TagWalk {
 public:
  TagWalk(LibraryForm& form, const ExpectedTags& expected)
      : form_(form),
        log_(form.Log()),
        db_(form.Connection()),
        database_genres_(db_),
        genres_(database_genres_),
        expected_(expected),
        batch_(log_, form.TagJournal()) {}

  // Walks until its end or the Abort button; the queued tags are written and synced then.
  void Run() {
    Walk();
    batch_.Finish();
    form_.Summary().tags_written += batch_.Written();
  }

 private:
  void Walk() {
    const RunSettings& settings = form_.Settings();
    ErrorTrap trap(log_, "StoreID3");
    std::error_code missing;
    if (!fs::is_directory(fs::path(settings.gLibraryRoot), missing)) {
      log_.LogMessage("kvoMusic",
                      "the folder " + settings.gLibraryRoot + " that LibraryRoot names does not exist: no tag was written");
      return;
    }
    std::vector<fs::path> artists;
    trap.Line(10, [&] { artists = ListSubfolders(fs::path(settings.gLibraryRoot)); });
    // A folder reached again by another road is written by that road alone.
    const LibraryRoads& roads = form_.FolderRoads();
    std::size_t artist_number = 0;
    for (const fs::path& artist_folder : artists) {
      ++artist_number;
      const std::string artist = artist_folder.filename().string();
      bool excluded = !roads.Walks(artist_folder.native());
      for (const std::string& entry : settings.gExcludeArray) excluded = excluded || EqualsNoCase(entry, artist);
      if (excluded) continue;
      log_.SetItem("1. Writing ID3 for Artist: " + artist, {artist_number, artists.size()});
      if (form_.Abort().IsSet()) return;

      std::vector<fs::path> albums;
      trap.Line(20, [&] { albums = ListSubfolders(artist_folder); });
      for (const fs::path& album_folder : albums) {
        log_.LetPendingEventsRun();
        if (form_.Abort().IsSet()) return;
        if (!roads.Walks(album_folder.native())) continue;
        const std::string album = album_folder.filename().string();
        std::vector<fs::path> files;
        trap.Line(30, [&] { files = ListFiles(album_folder); });
        for (const fs::path& file : files) {
          log_.LetPendingEventsRun();
          if (form_.Abort().IsSet()) return;
          // A link's tag is its target's, written by the target's own names alone.
          std::error_code error;
          if (fs::is_symlink(fs::symlink_status(file, error))) continue;
          trap.Line(40, [&] { File(file, artist, album); });
        }
      }
    }
  }

  void File(const fs::path& file, const std::string& artist, const std::string& album) {
    const std::string title = LibraryFileTitle(file.filename().string(), artist);
    if (form_.Settings().gID3ActionOption &&
        !db_.ExecuteScalar("SELECT ID FROM SpinnerID3Differences WHERE Artist = ? AND Album = ? AND Track = ?", artist,
                           album, title)) {
      return;
    }
    std::optional<OpenedMusicFile> opened = Open(file.string());
    if (!opened || !opened->read.trailer) return;  // 128 bytes or fewer: no tag
    const FileTrailer& read = opened->read;
    std::vector<std::string> current = Split(TagText(*read.trailer), "|");
    if (current.size() < 8) return;
    std::vector<std::string> expected = Split(expected_.Get(artist, album, title), "|");
    current.resize(std::max(current.size(), kID3Widths.size()));
    expected.resize(std::max(expected.size(), kID3Widths.size()));
    // The file's genre, year and own comment are kept where the database has none.
    if (Trim(expected[8]).empty()) expected[8] = current[8];
    if (Trim(expected[4]).empty()) expected[4] = current[4];
    if (!Trim(current[5]).empty() && !current[5].starts_with("Length")) expected[5] = current[5];
    // Compared as they would be written: a character a tag cannot hold is "?" in it.
    for (std::size_t part = 1; part <= 5; ++part) expected[part] = AsWrittenInTag(expected[part]);
    if (!TagDiffers(current, expected)) return;
    if (std::optional<std::string> trailer = EncodeTrailer(log_, genres_, Join(expected, "|"))) {
      // Written through the descriptor it was read through; one that may
      // not write is opened again by its path, which says why it cannot.
      TrailerWrite write{.path = file.string(),
                         .size = read.size,
                         .file = read.Identity(),
                         .old_trailer = *read.trailer,
                         .new_trailer = std::move(*trailer)};
      if (opened->writable) write.fd = std::move(opened->fd);
      batch_.Add(std::move(write));
    }
  }

  // The file opened and its size and trailer read once; a file that cannot
  // be read is logged as ReadID3 logs it.
  std::optional<OpenedMusicFile> Open(const std::string& path) {
    ErrorTrap trap(log_, "ReadID3 Management");
    trap.SetDescriptionInMessage(true);
    std::optional<OpenedMusicFile> opened;
    trap.Line(10, [&] { opened = OpenMusicFile(path); });
    return opened;
  }

  // ReadID3's text of a trailer ("" without a tag).
  std::string TagText(const std::string& trailer) {
    std::string text = TagTextBeforeGenre(trailer);
    if (text.empty()) return text;
    ErrorTrap trap(log_, "ReadID3 Management");
    trap.SetDescriptionInMessage(true);
    trap.Line(80, [&] {
      if (auto name = genres_.NameOf(static_cast<std::uint8_t>(trailer[127]))) text += *name;
    });
    return text;
  }

  LibraryForm& form_;
  Logger& log_;
  db::Database& db_;
  DatabaseGenreTable database_genres_;
  CachedGenreTable genres_;
  const ExpectedTags& expected_;
  TrailerBatch batch_;
};

}  // namespace

void StoreID3(LibraryForm& form, PhaseState& shared) {
  // The expected tags, from the tables as the run read them once.
  std::optional<ExpectedTags> expected;
  ErrorTrap trap(form.Log(), "StoreID3");
  trap.Line(5, [&] { expected = ExpectedTags::Of(shared.library_rows, form.Connection()); });
  if (!expected) return;
  TagWalk(form, *expected).Run();
}

}  // namespace kvo::maintenance
