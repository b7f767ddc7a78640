#pragma once

// A host folder for the maintenance program's tests: plug-in enabled, the
// library database of the real schema, settings written as the setup window
// writes them, a small library of generated music files, and the real
// kvoMusicManagement run on it as a child process.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "support/mp3_audio.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo::test {

// An MP3-like file: `audio_bytes` of frame bytes and an ID3v1.1 trailer. The
// bytes are each `sound` (another sound makes another recording of the same
// size), or, with no sound given, the song's own: each title, artist, album
// and track another recording.
std::string MusicFile(const std::string& title, const std::string& artist, const std::string& album, int track,
                      std::size_t audio_bytes = 4096, char sound = '\0');
// An MP3 file: real audio (support/mp3_audio.h) and an ID3v1.1 trailer.
std::string MusicFile(const std::string& title, const std::string& artist, const std::string& album, int track,
                      const Mp3Sound& sound);
// The ID3v1.1 trailer MusicFile ends with.
std::string Trailer(const std::string& title, const std::string& artist, const std::string& album, int track);

class MaintenanceHouse {
 public:
  MaintenanceHouse();

  const std::filesystem::path& Home() const noexcept { return home_; }
  std::filesystem::path DatabasePath() const { return home_ / "Data" / "kvoMusic" / "kvoMusic.mdb"; }

  // Writes a file under the host folder, making the folders on the way.
  void Write(const std::string& relative, const std::string& text) const;
  // Section Corvane of Config/kvoMusic.ini: `lines` ("Key=value\n" each) and
  // the default database, unless the lines name one.
  void Settings(const std::string& lines) const;

  // Messages of the host log, "source<TAB>message" without the date.
  std::vector<std::string> HostLog() const;
  // The messages of the host log after its first `from` that hold `text`, the host folder as "~".
  std::vector<std::string> HostLogSince(std::size_t from, const std::string& text) const;

  // kvoMusicManagement --home <home> [arguments...], to its end (at most `timeout`).
  ProgramResult Run(const std::vector<std::string>& arguments = {},
                    std::chrono::milliseconds timeout = std::chrono::minutes(2)) const;

  // The same run held to the permissions of files and folders, as a user is
  // (root's capabilities to pass over them are dropped for it).
  ProgramResult RunHeldToPermissions() const;

  // The same run with Ctrl-C pressed before it starts: the press waits
  // (SIGINT blocked, and pending across the program's start) until the
  // program lets it in.
  ProgramResult RunWithCtrlCAtStart() const;

  // The same run in a mount namespace of its own, after the shell commands
  // `setup` ran there (mounts that end with the run: a small file system, a
  // read-only folder). Needs PrivateMountsAvailable().
  ProgramResult RunWithMounts(const std::string& setup, std::chrono::milliseconds timeout = std::chrono::minutes(2)) const;

  db::Database OpenDatabase() const { return db::Database::Open(DatabasePath()); }
  // The first column of every row of a query.
  std::vector<std::string> Column(const std::string& sql) const;

 private:
  TempFolder temp_{"maint-it"};
  std::filesystem::path home_ = temp_.Path();
};

// True when this test may run a program in a mount namespace of its own.
bool PrivateMountsAvailable();

// The maintenance program as built.
std::filesystem::path ManagementProgram();

}  // namespace kvo::test
