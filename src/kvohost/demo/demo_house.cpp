#include "kvohost/demo/demo_house.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/path_text.h"
#include "kvohost/demo/demo_music.h"
#include "library/library_location.h"
#include "library/library_schema.h"
#include "library/playlist_queries.h"
#include "platform/db/database.h"
#include "platform/host/local_host.h"
#include "platform/process/child_process.h"

namespace kvo::host::demo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPluginSettings = "kvoMusic.ini";
constexpr const char* kSection = "Corvane";
constexpr const char* kHouseCode = "Q";
constexpr int kCoverSize = 300;
// The length the build encodes each track at (apps/demo-tones).
constexpr int kTrackSeconds = KVO_DEMO_TRACK_SECONDS;

struct DemoAlbum {
  const char* artist;
  const char* album;
  const char* year;
  const char* titles[3];
  int red, green, blue;
};

constexpr DemoAlbum kAlbums[] = {
    {"Blue Harbour", "Night Tide", "2001", {"Low Water", "Lanterns", "Harbour Lights"}, 40, 70, 130},
    {"Blue Harbour", "Salt Roads", "2004", {"Gulls", "Breakwater", "Last Ferry"}, 30, 110, 140},
    {"Copper Fields", "Dry Season", "1998", {"Dust", "Red Clay", "Rain at Last"}, 160, 90, 40},
    {"Copper Fields", "Harvest Moon", "2002", {"Barn Dance", "Long Rows", "Lamplight"}, 170, 130, 30},
    {"Vera Lind", "Paper Birds", "2010", {"Origami", "Flight", "Folded Wings"}, 120, 50, 110},
    {"Vera Lind", "Quiet Rooms", "2013", {"Hallway", "Window Seat", "Attic"}, 60, 110, 70},
};

void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A library track: the build's sound file with the track's ID3v1.1 trailer.
void WriteTrack(const fs::path& sound, const fs::path& file, const DemoTrack& track) {
  if (!fs::is_regular_file(sound)) {
    throw std::runtime_error("no demo track " + sound.string() + " (the build encodes it)");
  }
  fs::create_directories(file.parent_path());
  fs::copy_file(sound, file, fs::copy_options::overwrite_existing);
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << Id3v1Trailer(track);
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The library: Music/<artist>/<album>/<artist> - <title>.mp3, the sounds
// taken in turn from `sounds` (track1.mp3, track2.mp3, ...), and each album's
// cover as "<artist> - <album>.jpg" in the cover folder.
void WriteLibrary(const fs::path& sounds, const fs::path& music, const fs::path& covers) {
  int sound = 0;
  for (const DemoAlbum& album : kAlbums) {
    for (int number = 1; number <= 3; ++number) {
      const DemoTrack track{album.titles[number - 1], album.artist, album.album, album.year, number, kTrackSeconds};
      WriteTrack(sounds / ("track" + std::to_string(++sound) + ".mp3"),
                 music / album.artist / album.album / (track.artist + " - " + track.title + ".mp3"), track);
    }
    WriteBytes(covers / (std::string(album.artist) + " - " + album.album + ".jpg"),
               CoverJpeg(album.artist, album.album, kCoverSize, album.red, album.green, album.blue));
  }
}

// The Winamp stand-in, linked where the Winamp slot's program setting names it.
fs::path LinkWinamp(const fs::path& home, const fs::path& programs) {
  const fs::path exe = home / "winamp" / "winamp.exe";
  fs::create_directories(exe.parent_path());
  std::error_code error;
  fs::remove(exe, error);
  fs::create_symlink(programs / "winamp-standin", exe);
  return exe;
}

// The playlists offered to browsers, as the setup window's playlist selection
// records them: the .m3u twins of the artist playlists (the artist's name
// without blanks) and of the genre playlist ("other", the tracks' genre) that
// the maintenance runs write. The library database is made as the plug-in's
// start-up makes it.
void SelectBrowserPlaylists(LocalHost& host, const fs::path& m3u) {
  const std::string app_path = host.Home().string();
  const std::string file = library::DefaultLibraryDatabase(app_path);
  fs::create_directories(fs::path(file).parent_path());
  library::LibraryLog log;
  log.line = [&](std::string_view message) { host.writelog("kvoMusic", message); };
  log.error = [&](std::string_view message, const std::exception& error) {
    host.writelog("kvoMusic", std::string(message) + error.what());
  };
  if (!library::InitLibraryDatabase(file, library::GenreSeedFile(app_path), log)) {
    throw std::runtime_error("cannot make the library database " + file);
  }
  auto db = db::Database::Open(file);
  std::vector<std::string> names{"other"};
  for (const DemoAlbum& album : kAlbums) {
    std::string name;
    for (const char* c = album.artist; *c != '\0'; ++c) {
      if (*c != ' ') name += *c;
    }
    if (names.back() != name) names.push_back(name);
  }
  const std::string folder = WithTrailingSlash(m3u.string());
  for (const std::string& name : names) {
    library::InsertPlaylistRow(db, folder, "", name, "m3u", /*browser=*/true, /*device=*/false);
  }
}

bool RunMaintenance(LocalHost& host, const char* mode) {
  const fs::path program = host.Home() / "bin" / "kvoMusic" / "kvoMusicManagement";
  std::printf("kvohost: demo house: kvoMusicManagement %s\n", mode);
  std::fflush(stdout);
  host.SaveINISetting(kSection, mode, "1", kPluginSettings);
  int status = -1;
  try {
    status = process::ChildProcess::Start(program.string(), {"--home", host.Home().string()}).Wait();
  } catch (const std::exception& error) {
    host.writelog("Host", std::string("Demo house: cannot start the maintenance program: ") + error.what());
  }
  host.SaveINISetting(kSection, mode, "0", kPluginSettings);
  if (status == 0) return true;
  host.writelog("Host", std::string("Demo house: the maintenance program's ") + mode + " run ended with status " +
                            std::to_string(status));
  std::fprintf(stderr, "kvohost: demo house: the %s run ended with status %d\n", mode, status);
  return false;
}

}  // namespace

bool IsNewHostFolder(const fs::path& home) {
  std::error_code error;
  return !fs::exists(home / "Config" / kPluginSettings, error);
}

void WriteDemoHouse(LocalHost& host, const fs::path& programs) {
  const fs::path& home = host.Home();
  const fs::path music = home / "Music";
  const fs::path pla = home / "Playlists" / "pla";
  const fs::path m3u = home / "Playlists" / "m3u";
  // The covers of its own, not the web folder's: the maintenance program
  // takes every file of this folder for an "Artist - Album" cover, and the
  // web folder holds the covers made for the pages.
  const fs::path covers = home / "Covers";
  std::printf("kvohost: writing a demo house into %s\n", home.c_str());
  std::fflush(stdout);
  WriteLibrary(programs.parent_path() / "share" / "kvoMusic" / "demo", music, covers);
  fs::create_directories(pla);
  fs::create_directories(m3u);
  const fs::path winamp = LinkWinamp(home, programs);

  const std::vector<std::pair<const char*, std::string>> settings{
      {"LibraryRoot", music.string()},
      {"Vazodo_CDJ_DB", "default"},
      {"PlayListPath", pla.string()},
      {"PlayListPath2", m3u.string()},
      {"AlbumCoverFolder", covers.string()},
      {"ArtistPlaylist", "1"},
      {"GenrePlaylist", "1"},
      {"PickerMinimum", "1"},
      {"PlayerCountWinamp", "1"},
      {"Winamp1", "1"},
      {"Winamp1Exe", winamp.string()},
      {"PlayerCountWMP", "1"},
      {"WMP1", "1"},
      {"DefaultPlayer", "WMP 1"},
      {"AutoShuffle", "0"},
      {"ShowVolume", "1"},
      // Its pages poll every second: a press is carried out, and the
      // now-playing frame follows the sound, within a second.
      {"PollForStateChangeTime", "1"},
  };
  for (const auto& [key, value] : settings) host.SaveINISetting(kSection, key, value, kPluginSettings);
  SelectBrowserPlaylists(host, m3u);

  // The plug-in's house code is the one of the host's device with its interface.
  const auto device = host.GetDeviceByRef(host.NewDeviceRef("Any Player"));
  device->Set("hc", Variant(kHouseCode));
  device->Set("dc", Variant("1"));
  device->Set("interface", Variant("kvoMusic"));
  host.SaveTables();
}

void RunDemoMaintenance(LocalHost& host) {
  if (!RunMaintenance(host, "Reconcile")) return;
  RunMaintenance(host, "PlaToM3u");
  RunMaintenance(host, "AlbumPicker");
}

}  // namespace kvo::host::demo
