#include "players/playlist_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>

#include "common/vb_error.h"
#include "players/playable_tracks.h"
#include "players/playlist_names.h"
#include "support/permission_override.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

// The reason a load of `name` from `folder` is refused, or "" when it is read.
std::string Refusal(const fs::path& folder, const std::string& name, const PlaylistItemCheck& plays = {}) {
  try {
    ReadPlaylistIn(folder, name, plays);
    return {};
  } catch (const VbError& error) {
    return std::to_string(error.Number()) + " " + error.what();
  }
}

TEST(PlaylistRead, AFileThatCannotBeLoadedIsRefusedWithItsNameAndWhy) {
  test::TempFolder folder("playlist-read");
  const std::string at = "the playlist file " + folder.Path().string() + "/";
  folder.Write("Empty.m3u", "");
  folder.Write("Header.m3u", "#EXTM3U\r\n\r\n");
  folder.Write("Tracks.m3u", "#EXTM3U\n#EXTINF:10,A - B\n#EXTINF:20,C - D\n");  // names but no paths
  folder.Write("Header.pla", "CDJ Playlist V1.1\r\n");
  fs::create_directory(folder / "Folder.m3u");
  struct Case {
    const char* name;
    std::string refusal;
  } cases[] = {
      {"Gone.m3u", "53 " + at + "Gone.m3u is missing; nothing was loaded"},
      {"Empty.m3u", "5 " + at + "Empty.m3u holds nothing to play; nothing was loaded"},
      {"Header.m3u", "5 " + at + "Header.m3u holds nothing to play; nothing was loaded"},
      {"Tracks.m3u", "5 " + at + "Tracks.m3u holds nothing to play; nothing was loaded"},
      {"Header.pla", "5 " + at + "Header.pla holds nothing to play; nothing was loaded"},
      {"Folder.m3u", "70 " + at + "Folder.m3u cannot be read: Is a directory; nothing was loaded"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(folder.Path(), c.name), c.refusal) << c.name;
}

// A list of tracks none of which is there (its music disk not mounted, its
// files moved) holds nothing to play for a player that plays the files; one
// track that is there, however far down, or that this computer cannot look
// for, lets it play.
TEST(PlaylistRead, AListWhoseTracksAreNotThereHoldsNothingToPlay) {
  test::TempFolder folder("playlist-read");
  folder.Write("music/a.mp3", "ID3");
  const std::string at = "the playlist file " + folder.Path().string() + "/";
  std::string unmounted = "#EXTM3U\n";
  for (int track = 0; track < 2000; ++track) unmounted += "/unmounted/Abba/" + std::to_string(track) + ".mp3\n";
  struct Case {
    const char* name;
    std::string text;
    bool plays;
  } cases[] = {
      {"Unmounted.m3u", unmounted, false},
      {"Moved.m3u", "#EXTINF:1,A - B\n" + (folder / "music" / "b.mp3").native() + "\nmusic/c.mp3\n", false},
      {"Folders.m3u", (folder / "music").native() + "\nmusic\n", false},
      {"LastThere.m3u", unmounted + (folder / "music" / "a.mp3").native() + "\n", true},
      {"Relative.m3u", "music/gone.mp3\nmusic/a.mp3\n", true},
      {"Address.m3u", "/unmounted/a.mp3\nhttp://radio.example/stream\n", true},
      {"OtherComputer.m3u", "/unmounted/a.mp3\n//MUSICPC/music/a.mp3\n", true},
  };
  for (const Case& c : cases) {
    folder.Write(c.name, c.text);
    for (const PlayerType type : {PlayerType::Winamp, PlayerType::WMP, PlayerType::SliMP3}) {
      EXPECT_EQ(Refusal(folder.Path(), c.name, TracksItPlays(type, folder.Path())),
                c.plays ? "" : "5 " + at + c.name + " holds nothing to play; nothing was loaded")
          << c.name;
    }
    // The user script and the sibling plug-in judge their own.
    for (const PlayerType type : {PlayerType::Custom, PlayerType::Audrey}) {
      EXPECT_EQ(Refusal(folder.Path(), c.name, TracksItPlays(type, folder.Path())), "") << c.name;
    }
  }
}

TEST(PlaylistRead, AFileNobodyMayReadIsRefused) {
  test::TempFolder folder("playlist-read");
  const fs::path file = folder.Write("Locked.m3u", "/music/a.mp3\n");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  const test::WithoutPermissionOverride as_anyone;
  EXPECT_EQ(Refusal(folder.Path(), "Locked.m3u"),
            "70 the playlist file " + file.string() + " cannot be read: Permission denied; nothing was loaded");
}

TEST(PlaylistRead, ReadsTheWholeFileFoundInAnyLetterCase) {
  test::TempFolder folder("playlist-read");
  const std::string text = "#EXTM3U\n#EXTINF:10,A - B\n/music/A/B/A - B.mp3\n";
  folder.Write("Party.m3u", text);
  const PlaylistRead read = ReadPlaylistIn(folder.Path(), "party.M3U");
  EXPECT_EQ(read.file_name, "Party.m3u");
  EXPECT_EQ(*read.text, text);
  // Where this computer cannot look, the name is passed on for the player's
  // own computer to read.
  const PlaylistFound elsewhere = PlaylistFileToLoad("//OTHERPC/playlists/", "THISPC", "party.m3u");
  EXPECT_EQ(elsewhere.file_name, "party.m3u");
  EXPECT_EQ(elsewhere.file, nullptr);
  const PlaylistFound here = PlaylistFileToLoad(folder.Path().string() + "/", "THISPC", "party.m3u");
  EXPECT_EQ(here.file_name, "Party.m3u");
  ASSERT_NE(here.file, nullptr);
  EXPECT_EQ(*here.file->Whole(), text) << "the file found, for the kind that loads it";
}

// Each load reads the file as it is then: a file written or made unreadable
// since an earlier load is read anew (and refused).
TEST(PlaylistRead, EachLoadReadsTheFileAsItIsThen) {
  test::TempFolder folder("playlist-read");
  const fs::path file = folder.Write("Party.m3u", "#EXTM3U\n/music/A/B/A - B.mp3\n");
  const PlaylistRead first = ReadPlaylistIn(folder.Path(), "Party.m3u");
  folder.Write("Party.m3u", "#EXTM3U\n/music/A/B/A - B.mp3\n/music/A/B/A - C.mp3\n");
  const PlaylistRead changed = ReadPlaylistIn(folder.Path(), "Party.m3u");
  EXPECT_NE(*changed.text, *first.text);
  EXPECT_EQ(*changed.text, "#EXTM3U\n/music/A/B/A - B.mp3\n/music/A/B/A - C.mp3\n");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  const test::WithoutPermissionOverride as_anyone;
  EXPECT_EQ(Refusal(folder.Path(), "Party.m3u"),
            "70 the playlist file " + file.string() + " cannot be read: Permission denied; nothing was loaded");
}

// The check of a load reads a long file only as far as its first item that
// plays; the rest is read once, by the first that wants the whole text (on
// any thread).
TEST(PlaylistRead, ALongFileIsCheckedFromItsBeginningAndReadWholeOnceWhereItIsWanted) {
  test::TempFolder folder("playlist-read");
  std::string text = "CDJ Playlist V1.1\n";
  for (int i = 0; i < 40000; ++i) text += "BLUE" + std::to_string(100000 + i) + " 1\n";
  const std::string last = "GOLD0001 1";  // no line end after it
  const auto gold = [](std::string_view item) { return item.starts_with("GOLD"); };
  struct Case {
    const char* what;
    PlaylistItemCheck plays;
  } cases[] = {
      {"any item", {}},
      {"only the last item", gold},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("Long ") + c.what + ".pla";
    folder.Write(name, text + last);
    const PlaylistFound found = FindPlaylistIn(folder.Path(), name, c.plays);
    EXPECT_EQ(found.file_name, name) << c.what;
    EXPECT_EQ(found.file->Size(), text.size() + last.size()) << c.what;
    std::shared_ptr<const std::string> whole;
    std::thread apart([&] { whole = found.file->Whole(); });
    apart.join();
    ASSERT_NE(whole, nullptr) << c.what;
    EXPECT_EQ(*whole, text + last) << c.what;
    EXPECT_EQ(found.file->Whole(), whole) << c.what << ": read once";
  }
  folder.Write("Long.pla", text);
  EXPECT_EQ(Refusal(folder.Path(), "Long.pla", gold),
            "5 the playlist file " + (folder / "Long.pla").string() + " holds nothing to play; nothing was loaded");
}

TEST(PlaylistRead, AnItemCheckRefusesAListOfItemsNoneOfWhichPlays) {
  test::TempFolder folder("playlist-read");
  folder.Write("Jazz.pla", "CDJ Playlist V1.1\r\nBLUE0001 0\r\nBLUE0001 1\r\n");
  const auto known = [](std::string_view item) { return item.starts_with("GOLD"); };
  EXPECT_EQ(Refusal(folder.Path(), "Jazz.pla", known),
            "5 the playlist file " + (folder / "Jazz.pla").string() + " holds nothing to play; nothing was loaded");
  folder.Write("Jazz.pla", "CDJ Playlist V1.1\r\nBLUE0001 0\r\nGOLD0001 1\r\n");
  EXPECT_EQ(Refusal(folder.Path(), "Jazz.pla", known), "");
}

TEST(PlaylistRead, ItemsAreTheLinesThatAreNeitherBlankNorHeaderNorComment) {
  EXPECT_EQ(PlaylistItems("#EXTM3U\r\n  \n#EXTINF:1,x\n /a.mp3 \r\nCDJ Playlist V1.1\nGOLD0001 0"),
            (std::vector<std::string_view>{"/a.mp3", "GOLD0001 0"}));
}

}  // namespace
}  // namespace kvo
