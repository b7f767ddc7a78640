/*
 * Builds a throwaway home directory for the management program, runs the program on it, and reads
 * back what it left behind. The constructor lays out the folders, the plugin setting and an
 * initialised library database; after that a test adds files and settings, calls one of the run
 * methods, then looks at the log or the database. The run methods differ in the conditions the
 * program starts under, but they all pass it the same home. Free functions make small tagged music
 * files with predictable content.
 */
#include "maintenance_house.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "common/text.h"
#include "library/library_schema.h"
#include "support/files.h"
#include "support/host_log.h"

namespace kvo::test {

namespace fs = std::filesystem;

// Builds a fixed 128-byte tag: 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1. Each name is cut or padded
// with zero bytes to its width, so a 35-character title loses its last 5. The zero byte before the
// track marks the next byte as a track number, which therefore has to fit in one byte.
std::string Trailer(const std::string& title, const std::string& artist, const std::string& album, int track) {
  const auto field = [](std::string text, std::size_t width) {
    text.resize(width, '\0');
    return text;
  };
  return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + "2001" + field("", 28) + '\0' +
         static_cast<char>(track) + static_cast<char>(17);
}

std::string MusicFile(const std::string& title, const std::string& artist, const std::string& album, int track,
                      std::size_t audio_bytes, char sound) {
  // With a given sound, songs of equal length share identical audio and differ only in their
  // trailer.
  if (sound != '\0') return std::string(audio_bytes, sound) + Trailer(title, artist, album, track);
  // Bytes of a sequence the song's names start.
  std::uint64_t state = 14695981039346656037ull;
  // The zero bytes between names keep "ab" + "c" apart from "a" + "bc". Equal names and track
  // always give the same audio, so files are repeatable between runs.
  for (const char c : title + '\0' + artist + '\0' + album + '\0' + std::to_string(track)) {
    state = (state ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  std::string audio(audio_bytes, '\0');
  for (char& byte : audio) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state >> 56);
  }
  return audio + Trailer(title, artist, album, track);
}

std::string MusicFile(const std::string& title, const std::string& artist, const std::string& album, int track,
                      const Mp3Sound& sound) {
  return Mp3Audio(sound) + Trailer(title, artist, album, track);
}

fs::path ManagementProgram() { return fs::path(KVO_BIN_DIR) / "kvoMusicManagement"; }

namespace {

// unshare(1) making a mount namespace: as root, or in a user namespace of its own.
std::vector<std::string> UnshareMounts() {
  // For root the first slot merely repeats --mount.
  return {::geteuid() == 0 ? "--mount" : "--map-root-user", "--mount", "--propagation", "private"};
}

}  // namespace

bool PrivateMountsAvailable() {
  std::vector<std::string> arguments = UnshareMounts();
  // Tries a real mount, since creating the namespace can succeed where mounting is refused. Any
  // failing step in the && chain makes the status nonzero.
  arguments.insert(arguments.end(), {"/bin/sh", "-c", "d=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\" && umount \"$d\" && rmdir \"$d\""});
  return RunProgram("/usr/bin/unshare", arguments, std::chrono::seconds(30)).status == 0;
}

MaintenanceHouse::MaintenanceHouse() {
  fs::create_directories(home_ / "Config");
  fs::create_directories(home_ / "Logs");
  Write("Config/settings.ini", "[Plugins]\nkvoMusic=1\n");
  fs::create_directories(DatabasePath().parent_path());
  // EXPECT_TRUE records a failure but lets the constructor finish.
  EXPECT_TRUE(library::InitLibraryDatabase(DatabasePath().string(),
                                           (fs::path(KVO_SOURCE_DIR) / "data" / "Data" / "kvoMusic" / "Genre.txt").string(),
                                           {}));
}

void MaintenanceHouse::Write(const std::string& relative, const std::string& text) const {
  WriteFile(home_ / relative, text);
}

// The lines must end with a newline: "A=1" without one would become "A=1Vazodo_CDJ_DB=default".
void MaintenanceHouse::Settings(const std::string& lines) const {
  // The first line of a key counts: a database the lines name comes first.
  Write("Config/kvoMusic.ini", "[Corvane]\n" + lines + "Vazodo_CDJ_DB=default\n");
}

std::vector<std::string> MaintenanceHouse::HostLog() const { return HostLogLines(home_ / "Logs" / "host.log"); }

// Pass an earlier HostLog().size() as from to see only newer lines; a value past the end gives an
// empty list.
std::vector<std::string> MaintenanceHouse::HostLogSince(std::size_t from, const std::string& text) const {
  std::vector<std::string> lines;
  const std::vector<std::string> log = HostLog();
  for (std::size_t n = from; n < log.size(); ++n) {
    // The search runs before the home path is shortened to "~", so text has to match the line as
    // logged.
    if (log[n].find(text) != std::string::npos) lines.push_back(ReplaceAll(log[n], home_.string(), "~"));
  }
  return lines;
}

ProgramResult MaintenanceHouse::Run(const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds timeout) const {
  std::vector<std::string> all{"--home", home_.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunProgram(ManagementProgram(), all, timeout);
}

ProgramResult MaintenanceHouse::RunWithMounts(const std::string& setup, std::chrono::milliseconds timeout) const {
  std::vector<std::string> arguments = UnshareMounts();
  // The shell takes the first word after the script as $0, here the program, and the rest as "$@".
  // set -e stops before the program starts if a setup command fails, and exec makes the program's
  // status the one returned.
  arguments.insert(arguments.end(), {"/bin/sh", "-c", "set -e\n" + setup + "\nexec \"$0\" \"$@\"",
                                     ManagementProgram().string(), "--home", home_.string()});
  return RunProgram("/usr/bin/unshare", arguments, timeout);
}

// Root can bypass file permissions through these two capabilities, so they are dropped before the
// program starts; any other user is already bound by permissions.
ProgramResult MaintenanceHouse::RunHeldToPermissions() const {
  if (::geteuid() != 0) return Run();
  return RunProgram("/usr/bin/setpriv", {"--bounding-set=-dac_override,-dac_read_search", "--",
                                         ManagementProgram().string(), "--home", home_.string()});
}

ProgramResult MaintenanceHouse::RunWithCtrlCAtStart() const {
  // The shell presses Ctrl-C at itself, then becomes the program: a signal
  // the thread that starts it blocks stays pending across both.
  sigset_t interrupt;
  sigset_t before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  // Must come before RunProgram, because the child inherits this mask; unblocked, the signal would
  // end the shell before its exec.
  pthread_sigmask(SIG_BLOCK, &interrupt, &before);
  ProgramResult result = RunProgram("/bin/sh", {"-c", "kill -INT $$ && exec \"$0\" \"$@\"",
                                                ManagementProgram().string(), "--home", home_.string()});
  // Puts back the saved mask, so later tests on this thread don't run with SIGINT blocked.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
}

// Returns only the first column of each row. SQL NULL comes back as the text "NULL", the same as a
// stored string "NULL".
std::vector<std::string> MaintenanceHouse::Column(const std::string& sql) const {
  auto db = db::Database::Open(DatabasePath(), db::OpenMode::kReadOnly);
  db::Statement query = db.Prepare(sql);
  std::vector<std::string> rows;
  while (query.Step()) rows.push_back(query.IsNull(0) ? "NULL" : query.GetText(0));
  return rows;
}

}  // namespace kvo::test
