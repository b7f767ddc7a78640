// `kvohost --demo` on a new host folder: the demo house is written, the
// maintenance program fills its library and album picker, the interface answers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the program's output until its listening line; returns the port.
// The lines before it are added to `before` when given.
unsigned short WaitForListening(test::Process& host, std::vector<std::string>* before = nullptr) {
  static const std::regex kListening("^listening on http://127\\.0\\.0\\.1:([0-9]+)");
  while (const std::optional<std::string> line = host.ReadLine(120s)) {
    std::smatch match;
    if (std::regex_search(*line, match, kListening)) return static_cast<unsigned short>(std::stoi(match[1]));
    if (before != nullptr) before->push_back(*line);
  }
  return 0;
}

std::vector<std::string> Column(const fs::path& database, const std::string& sql) {
  auto db = db::Database::Open(database, db::OpenMode::kReadOnly);
  db::Statement query = db.Prepare(sql);
  std::vector<std::string> rows;
  while (query.Step()) rows.push_back(query.GetText(0));
  return rows;
}

TEST(DemoHouse, FirstStartPlaysAndSecondStartKeepsTheHouse) {
  const test::TempFolder temp("demo-house");
  const fs::path home = temp / "home";
  const fs::path kvohost = fs::path(KVO_BIN_DIR) / "kvohost";
  // The Winamp stand-in's window stays among this test's windows.
  ::setenv("KVO_WINDOWS_DIR", (temp / "windows").c_str(), 1);
  {
    test::Process host(kvohost, {"--demo", "--home", home.string(), "--port", "0"});
    std::vector<std::string> start;
    const unsigned short port = WaitForListening(host, &start);
    ASSERT_NE(port, 0);
    // The maintenance runs that fill the house found nothing wrong: what they
    // did (covers added) shows as notes, and no line stands under "Errors".
    EXPECT_NE(std::find_if(start.begin(), start.end(),
                           [](const std::string& line) { return line.starts_with("Note: Album Cover "); }),
              start.end())
        << ::testing::PrintToString(start);
    for (const std::string& line : start) EXPECT_EQ(line.find("Errors:"), std::string::npos) << line;

    const test::HttpReply page = test::HttpGet(port, "/kvoMusic/kvoMusic.asp");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<frameset"), std::string::npos) << page.body;
    // The playlist drop-down offers the playlists the runs wrote.
    const test::HttpReply choice = test::HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=R1C2A");
    EXPECT_NE(choice.body.find("VeraLind"), std::string::npos) << choice.body;
    const test::HttpReply picker = test::HttpGet(port, "/kvoMusic/AlbumPicker/AlbumPicker0.asp");
    EXPECT_EQ(picker.status, 200);
    EXPECT_NE(picker.body.find("Blue Harbour - Night Tide"), std::string::npos) << picker.body;
    // The album picker published the covers of the demo's own cover folder.
    EXPECT_EQ(test::HttpGet(port, "/kvoMusic/albumcovers/VeraLind-QuietRooms.jpg").status, 200);
    EXPECT_EQ(host.Terminate(20s), 0);
  }
  // A reconcile run again (as the setup window's button starts it, its tag
  // check unticked) takes no published web cover for a misnamed cover of the
  // library, and numbers the tracks as their tags do.
  std::string settings = test::ReadFile(home / "Config" / "kvoMusic.ini");
  ASSERT_NE(settings.find("\nReconcile=0\n"), std::string::npos) << settings;
  settings.replace(settings.find("\nReconcile=0\n"), 13, "\nReconcile=1\nID3Reconcile=0\n");
  test::WriteFile(home / "Config" / "kvoMusic.ini", settings);
  test::Process reconcile(fs::path(KVO_BIN_DIR) / "kvoMusicManagement", {"--home", home.string()});
  EXPECT_EQ(reconcile.Wait(120s), std::optional<int>(0));
  const std::string log = test::ReadFile(home / "Logs" / "host.log");
  EXPECT_EQ(log.find("filename is not of correct Artist - Album format"), std::string::npos) << log;
  const fs::path database = home / "Data" / "kvoMusic" / "kvoMusic.mdb";
  EXPECT_EQ(Column(database,
                   "SELECT Artist || ' - ' || Title || ' ' || Tracks || ' ' || "
                   "(ImageFile LIKE '%.jpg') FROM Albums ORDER BY Artist, Title"),
            (std::vector<std::string>{"Blue Harbour - Night Tide 3 1", "Blue Harbour - Salt Roads 3 1",
                                      "Copper Fields - Dry Season 3 1", "Copper Fields - Harvest Moon 3 1",
                                      "Vera Lind - Paper Birds 3 1", "Vera Lind - Quiet Rooms 3 1"}));
  EXPECT_EQ(Column(database, "SELECT COUNT(*) FROM Tracks"), std::vector<std::string>{"18"});
  EXPECT_EQ(Column(database,
                   "SELECT Tracks.Track || '=' || Tracks.Title FROM Tracks JOIN Albums ON Albums.CDJID = Tracks.CDJID "
                   "WHERE Albums.Title = 'Night Tide' ORDER BY Tracks.Track"),
            (std::vector<std::string>{"1=Low Water", "2=Lanterns", "3=Harbour Lights"}));
  // The tracks' length, read from their tags, reaches the library and the playlists.
  EXPECT_EQ(Column(database, "SELECT DISTINCT Minutes * 60 + Seconds FROM Tracks"), std::vector<std::string>{"12"});
  EXPECT_NE(test::ReadFile(home / "Playlists" / "m3u" / "VeraLind.m3u").find("#EXTINF:12,Vera Lind - Attic\n"),
            std::string::npos);

  // Each track is the build's encoded tones, a sound of its own, with its
  // ID3v1.1 trailer.
  std::set<std::string> sounds;
  for (const auto& entry : fs::recursive_directory_iterator(home / "Music")) {
    if (entry.path().extension() != ".mp3") continue;
    const std::string bytes = test::ReadFile(entry.path());
    ASSERT_GT(bytes.size(), 20000u) << entry.path();
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF) << entry.path();
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xE0, 0xE0) << entry.path();
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG") << entry.path();
    sounds.insert(bytes.substr(0, bytes.size() - 128));
  }
  EXPECT_EQ(sounds.size(), 18u);
  const std::string trailer =
      test::ReadFile(home / "Music" / "Copper Fields" / "Harvest Moon" / "Copper Fields - Long Rows.mp3");
  EXPECT_EQ(trailer.substr(trailer.size() - 125, 30).c_str(), std::string("Long Rows"));
  EXPECT_EQ(trailer[trailer.size() - 2], 2);

  // A second start with --demo keeps what the house has become.
  test::WriteFile(home / "Music" / "marker.txt", "kept");
  {
    test::Process host(kvohost, {"--demo", "--home", home.string(), "--port", "0"});
    ASSERT_NE(WaitForListening(host), 0);
    EXPECT_EQ(host.Terminate(20s), 0);
  }
  EXPECT_EQ(test::ReadFile(home / "Music" / "marker.txt"), "kept");
  EXPECT_EQ(Column(database, "SELECT COUNT(*) FROM Tracks"), std::vector<std::string>{"18"});
  ::unsetenv("KVO_WINDOWS_DIR");
}

// A host folder given relative to the working folder (as `make run
// HOME_DIR=var/h1` gives it): the house's settings and playlists name its
// files by absolute paths, which the browser player and the programs
// started from other folders find.
TEST(DemoHouse, ARelativeHostFolderIsWrittenAsAnAbsoluteOne) {
  const test::TempFolder temp("demo-relative");
  ::setenv("KVO_WINDOWS_DIR", (temp / "windows").c_str(), 1);
  const fs::path kvohost = fs::path(KVO_BIN_DIR) / "kvohost";
  const fs::path here = fs::current_path();
  fs::current_path(temp.Path());  // the child starts in it
  std::optional<test::Process> host;
  host.emplace(kvohost, std::vector<std::string>{"--demo", "--home", "houses/h1", "--port", "0"});
  fs::current_path(here);
  ASSERT_NE(WaitForListening(*host), 0);
  EXPECT_EQ(host->Terminate(20s), 0);

  const fs::path home = temp / "houses" / "h1";
  const std::string settings = test::ReadFile(home / "Config" / "kvoMusic.ini");
  EXPECT_NE(settings.find("\nLibraryRoot=" + (home / "Music").string() + "\n"), std::string::npos) << settings;
  const std::string playlist = test::ReadFile(home / "Playlists" / "m3u" / "VeraLind.m3u");
  EXPECT_NE(playlist.find("\n" + (home / "Music" / "Vera Lind").string() + "/"), std::string::npos) << playlist;
  EXPECT_EQ(playlist.find("\nhouses/"), std::string::npos) << playlist;
  ::unsetenv("KVO_WINDOWS_DIR");
}

}  // namespace
}  // namespace kvo
