#pragma once

// A small library for the jukebox tests: two albums in an SQLite library
// database, a .pla playlist, and the jukebox program's options in a host
// folder's registry file pointing at both.

#include <filesystem>
#include <string>

#include "library/library_location.h"
#include "library/library_schema.h"
#include "platform/db/db.h"
#include "platform/ini/ini_file.h"
#include "support/files.h"

namespace kvo::test {

struct JukeboxLibraryFiles {
  std::filesystem::path database;
  std::filesystem::path playlists;  // the .pla folder, holding "Party.pla"
};

// Gold by Abba: 1 Dancing Queen (0:04), 2 SOS (0:03), 3 Waterloo [Live] (3:00);
// Jazz by Queen: 1 Bicycle Race (3:01). Party.pla: Dancing Queen, Bicycle Race,
// then the whole of Gold.
inline JukeboxLibraryFiles MakeJukeboxLibrary(const std::filesystem::path& folder, const std::filesystem::path& home) {
  JukeboxLibraryFiles files{folder / "library.mdb", folder / "pla"};
  library::LibraryLog log{[](std::string_view) {}, [](std::string_view, const std::exception&) {}};
  library::InitLibraryDatabase(files.database.native(), "", log);
  db::Database db = db::Database::Open(files.database);
  for (const auto& [cdjid, title, artist] : {std::tuple{"GOLD0001", "Gold", "Abba"}, std::tuple{"JAZZ0001", "Jazz", "Queen"}}) {
    db.ExecuteCommand("INSERT INTO Albums (CDJID, Title, Artist, ImageFile) VALUES (?, ?, ?, ?)", cdjid, title, artist,
                      std::string(cdjid) + ".jpg");
  }
  struct Row {
    const char* cdjid;
    int track;
    const char* title;
    const char* artist;
    int minutes;
    int seconds;
    const char* lyrics;
  };
  for (const Row& row : {Row{"GOLD0001", 1, "Dancing Queen", "Abba", 0, 4, "You can dance"},
                         Row{"GOLD0001", 2, "SOS", "Abba", 0, 3, ""},
                         Row{"GOLD0001", 3, "Waterloo [Live]", "Abba", 3, 0, ""},
                         Row{"JAZZ0001", 1, "Bicycle Race", "Queen", 3, 1, ""}}) {
    db.ExecuteCommand(
        "INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile, Lyrics) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        row.cdjid, row.track, row.title, row.artist, row.minutes, row.seconds,
        "/music/" + std::string(row.artist) + "/" + row.title + ".mp3", row.lyrics);
  }
  WriteFile(files.playlists / "Party.pla", "CDJ Playlist V1.1\r\nGOLD0001 0\r\nJAZZ0001 0\r\nGOLD0001 -1\r\n");
  ini::IniFile registry;
  registry.Set(library::kCDJOptionsKey, "New DB Path", files.database.native());
  registry.Set(library::kCDJOptionsKey, "Playlist Directory", files.playlists.native());
  std::filesystem::create_directories(home / "Config");
  registry.Save(home / "Config" / std::string(library::kRegistryFile));
  return files;
}

}  // namespace kvo::test
