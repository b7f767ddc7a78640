#pragma once

// A host folder with a real library database and a music folder, and a
// maintenance run in the Reconcile mode in which only the library phases
// do their work (the playlist, download-table and cover phases are steps
// that change nothing). Music files are made here: a few frame bytes and
// an ID3v1.1 trailer.

#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_folder.h"
#include "library/library_schema.h"
#include "maintenance/run/library_form.h"
#include "platform/db/database.h"
#include "test_steps.h"

namespace kvo::maintenance::testing {

struct Tag {
  Tag(std::string title_, std::string artist_, std::string album_, int track_ = 0, std::string comment_ = "",
      int genre_ = 17)
      : title(std::move(title_)),
        artist(std::move(artist_)),
        album(std::move(album_)),
        track(track_),
        comment(std::move(comment_)),
        genre(genre_) {}
  std::string title;
  std::string artist;
  std::string album;
  int track = 0;  // 0: no track number (an ID3v1.0 tag)
  std::string comment;
  int genre = 17;
};

// Frame bytes of the song's own followed by the tag's 128-byte trailer (Windows-1252 bytes as given).
inline std::string Mp3(const Tag& tag) {
  const auto field = [](std::string text, std::size_t width) {
    text.resize(width, '\0');
    return text;
  };
  std::string trailer = "TAG" + field(tag.title, 30) + field(tag.artist, 30) + field(tag.album, 30) + "2001";
  if (tag.track > 0) {
    trailer += field(tag.comment, 28) + '\0' + static_cast<char>(tag.track);
  } else {
    trailer += field(tag.comment, 30);
  }
  trailer += static_cast<char>(tag.genre);
  // Frame bytes of the song's own: each title, artist, album and track another recording.
  std::uint64_t state = 14695981039346656037ull;
  for (const char c : tag.title + '\0' + tag.artist + '\0' + tag.album + '\0' + std::to_string(tag.track)) {
    state = (state ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  std::string audio(300, '\0');
  for (char& byte : audio) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state >> 56);
  }
  return audio + trailer;
}

// The file's bytes with another tag (as a tag editor leaves them): its frame bytes, the tag's trailer.
inline std::string Retagged(const std::string& bytes, const Tag& tag) {
  return bytes.substr(0, bytes.size() - 128) + Mp3(tag).substr(Mp3(tag).size() - 128);
}

// Frame bytes without a tag.
inline std::string Mp3WithoutTag() { return std::string(300, '\xFB'); }

class ReconcileRig {
 public:
  ReconcileRig() {
    folder.Write("Config/settings.ini", "[Plugins]\nkvoMusic=1\n");
    std::filesystem::create_directories(Music());
    std::filesystem::create_directories(folder.Path() / "Lists");
    std::filesystem::create_directories(folder.Path() / "M3u");
    library::InitLibraryDatabase(Database().string(),
                                 (std::filesystem::path(KVO_SOURCE_DIR) / "data/Data/kvoMusic/Genre.txt").string(), {});
    Settings("");
  }

  std::filesystem::path Music() const { return folder.Path() / "Music"; }
  std::filesystem::path Database() const { return folder.Path() / "lib.db"; }
  db::Database Open() { return db::Database::Open(Database()); }

  // Section Corvane: the database, the playlist folders, Reconcile mode, the
  // music folder (or `root`) as LibraryRoot, then `lines`.
  void Settings(const std::string& lines, const std::filesystem::path& root = {}) {
    const std::string base = folder.Path().string();
    folder.Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=" + base + "/lib.db\nPlayListPath=" + base +
                                            "/Lists\nPlayListPath2=" + base + "/M3u\nReconcile=1\nLibraryRoot=" +
                                            (root.empty() ? Music() : root).string() + "\n" + lines);
  }

  // Writes a music file under Music/ with the modification time `minute`
  // minutes after a fixed moment (the numbering goes by these dates).
  std::filesystem::path File(const std::string& relative, const std::string& bytes, int minute = 0) {
    const std::filesystem::path path = Music() / relative;
    test::WriteFile(path, bytes);
    struct utimbuf times {};
    times.actime = times.modtime = 1700000000 + minute * 60;
    ::utime(path.c_str(), &times);
    return path;
  }

  // One Reconcile run; `prepare` may replace steps.
  RunOutcome Run(const std::function<void(TestSteps&)>& prepare = {}) {
    TestSteps steps;
    for (const auto name : {"CapturePlaylists", "PopulateSpinnerTracks", "PopulateSpinnerArtist", "RefreshPlaylist",
                            "CreateNewPlaylists", "RefreshAlbumCovers"}) {
      steps.Replace(name, [](LibraryForm&, PhaseState&) {});
    }
    if (prepare) prepare(steps);
    LibraryForm form(
        host, display,
        [] {
          std::tm t{};
          t.tm_year = 126;
          t.tm_mon = 11;
          t.tm_mday = 13;
          t.tm_hour = 21;
          return t;
        },
        steps.Table());
    return form.Form_Load();
  }

  // The lines of the host log written since the last call.
  std::vector<std::string> NewLogLines() {
    std::vector<std::string> all = folder.LogLines();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    return fresh;
  }

  // Rows of a query, each row's columns joined by "|" (null as "null").
  std::vector<std::string> Rows(const std::string& sql) {
    db::Database db = Open();
    db::Statement query = db.Prepare(sql);
    std::vector<std::string> rows;
    while (query.Step()) {
      std::string row;
      for (int i = 0; i < query.ColumnCount(); ++i) {
        if (i > 0) row += "|";
        row += query.IsNull(i) ? std::string("null") : query.GetText(i);
      }
      rows.push_back(row);
    }
    return rows;
  }

  // "relative path|track|title|album title" of every track, by path.
  std::vector<std::string> Tracks() {
    const std::string prefix = Music().string() + "/";
    std::vector<std::string> rows;
    for (std::string row : Rows("SELECT Tracks.SoundFile, Tracks.Track, Tracks.Title, Albums.Title FROM Tracks "
                                "LEFT JOIN Albums ON Albums.CDJID = Tracks.CDJID ORDER BY Tracks.SoundFile")) {
      if (row.starts_with(prefix)) row = row.substr(prefix.size());
      rows.push_back(row);
    }
    return rows;
  }

  HostFolder folder;
  AutomationHost host{folder.Path()};
  ProgressDisplay display{nullptr, false};

 private:
  std::size_t seen_ = 0;
};

}  // namespace kvo::maintenance::testing
