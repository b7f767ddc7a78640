/*
 * Sends album picker requests through CorvanePicker and checks what reaches the players, the
 * playlist folders and the log. A small library is built in a real database: two albums with two
 * tracks each. Player 0 keeps .pla lists and is addressed by album ID and track; player 1 keeps
 * .m3u lists and receives sound file paths. For a save, the handler reads the player's playlist
 * record, looks each item up in the library and writes both kinds of file. The helper Picker
 * carries the query in and the page out.
 */
#include "frames/album_picker_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../web/web_fixture.h"
#include "platform/db/database.h"
#include "runtime/library/library_database.h"

namespace kvo::frames {
namespace {

namespace fs = std::filesystem;

// A player that records the playlist calls it gets.
class RecordingPlayer final : public BasicPlayer {
 public:
  explicit RecordingPlayer(std::string playlist_type) : BasicPlayer(PlayerType::Custom, std::move(playlist_type)) {}
  void ClearPlaylist() override { calls.push_back("ClearPlaylist"); }
  Variant PlaylistAddTop(const std::string& item) override { return Record("PlaylistAddTop " + item); }
  Variant PlaylistAddBottom(const std::string& item) override { return Record("PlaylistAddBottom " + item); }
  Variant PlaylistAddNext(const std::string& item) override { return Record("PlaylistAddNext " + item); }
  // The status is built from whatever record the test put into playlist, so a test sets that
  // before it saves.
  PlaylistStatus GetPlaylistStatus() override { return PlaylistStatus(playlist); }

  std::vector<std::string> calls;
  std::string playlist;

 private:
  // Notes the call and returns an empty Variant as the player's answer.
  Variant Record(std::string call) {
    calls.push_back(std::move(call));
    return {};
  }
};

// A playlist record of the jukebox layout: items from field 13 in groups of
// five (EXPLODE, position, artist, album, track), ended by "End of Playlist".
std::string PlaylistRecord(const std::vector<std::array<std::string, 3>>& items, const std::vector<bool>& albums) {
  std::string record;
  // Writes fields 0 to 12: the first is empty and the other twelve are fillers, so the items begin
  // at field 13.
  for (int i = 0; i < 13; ++i) record += std::string(i == 0 ? "" : "x") + '\0';
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The NUL is added as a char because the literal "\0" would append nothing. EXPLODE is "1" for
    // an entry that stands for a whole album and "0" for a single track.
    record += std::string(albums[i] ? "1" : "0") + '\0' + std::to_string(i) + '\0' + items[i][0] + '\0' +
              items[i][1] + '\0' + items[i][2] + '\0';
  }
  // The end mark takes the place of the next item's first field.
  return record + "End of Playlist";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class PickerTest : public web::WebFixture {
 protected:
  PickerTest() {
    cdj_ = std::make_shared<RecordingPlayer>(".pla");
    state_.slots.Put(0, cdj_);
    winamp_player_ = std::make_shared<RecordingPlayer>(".m3u");
    state_.slots.Put(1, winamp_player_);
    // The setting must be in place before InitLibraryDatabase, and that call must come before the
    // inserts, which expect the file and its tables to be there.
    state_.settings.gLibraryDatabase = (home_ / "library.db").string();
    runtime::InitLibraryDatabase(state_);
    db::Database db = db::Database::Open(state_.settings.gLibraryDatabase);
    db.ExecuteCommand("INSERT INTO Albums (CDJID, Artist, Title) VALUES ('CD1', 'The Band', 'First')");
    db.ExecuteCommand("INSERT INTO Albums (CDJID, Artist, Title) VALUES ('CD2', 'Solo', 'Second')");
    struct Track {
      const char* cdjid;
      int track;
      const char* title;
      int minutes;
      int seconds;
    };
    // The lengths differ from track to track, so the seconds in a written .m3u show which track
    // each line came from.
    for (const Track& t : {Track{"CD1", 1, "Opening", 3, 0}, Track{"CD1", 2, "Closing", 0, 45},
                           Track{"CD2", 1, "Alone", 4, 10}, Track{"CD2", 2, "Together", 2, 5}}) {
      db.ExecuteCommand(
          "INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile) "
          "VALUES (?, ?, ?, 'Artist', ?, ?, ?)",
          t.cdjid, t.track, t.title, t.minutes, t.seconds,
          std::string("/music/") + t.cdjid + "/" + std::to_string(t.track) + ".mp3");
    }
    fs::create_directories(home_ / "pla");
    fs::create_directories(home_ / "m3u");
    // The paths end in a slash, so a file name can be appended directly.
    state_.settings.PlaylistPath = (home_ / "pla").string() + "/";
    state_.settings.PlaylistPath2 = (home_ / "m3u").string() + "/";
  }

  // Plays one request for the given player. The query, current player and client action are set
  // anew each time, but the other request variables and the settings carry over from earlier calls
  // in the test.
  std::string Picker(std::map<std::string, std::string> query, int player) {
    query["Frame"] = "Picker";
    // Emptied first, so that the text returned belongs to this request alone.
    r_.gPageBuffer.Reset();
    request_.query = std::move(query);
    r_.gRequest = &request_;
    r_.gCurrentPlayer = static_cast<std::int16_t>(player);
    // The [] operator adds an empty entry when the query has no ClientAction, so the action is
    // then an empty text.
    r_.gClientAction = request_.query["ClientAction"];
    CorvanePicker(state_, r_);
    return r_.gPageBuffer.Value();
  }

  std::shared_ptr<RecordingPlayer> cdj_;
  std::shared_ptr<RecordingPlayer> winamp_player_;
};

constexpr const char* kBack = "<body onload=\"javascript:history.back()\">";

TEST_F(PickerTest, ItemsReachTheCurrentPlayer) {
  EXPECT_EQ(Picker({{"ClientAction", "add"}, {"CDJID", "CD1"}, {"ref", "2"}}, 0), kBack);
  Picker({{"ClientAction", "play"}, {"CDJID", "CD1"}, {"ref", ""}}, 0);
  Picker({{"ClientAction", "clear"}}, 0);
  Picker({{"ClientAction", "next"}, {"CDJID", "CD1,5"}, {"ref", "1"}}, 0);  // refused: a comma in CDJID
  Picker({{"ClientAction", "add"}, {"CDJID", "CD1"}, {"ref", "1x"}}, 0);    // refused: ref no whole number
  // Of the five requests three arrive. An empty ref stands for the whole album and leaves "CD1,"
  // with nothing after the comma; "play" adds at the top and "add" at the bottom.
  EXPECT_EQ(cdj_->calls, (std::vector<std::string>{"PlaylistAddBottom CD1,2", "PlaylistAddTop CD1,", "ClearPlaylist"}));

  Picker({{"ClientAction", "next"}, {"CDJID", "CD2"}, {"ref", "2"}}, 1);
  Picker({{"ClientAction", "clear"}, {"CDJID", "CD2"}, {"ref", ""}}, 1);  // no track: nothing, even for clear
  Picker({{"ClientAction", "add"}, {"CDJID", "CD2"}, {"ref", "9"}}, 1);   // no sound file
  // This player gets the path of the sound file, so a track without one, such as number 9, can't
  // be added.
  EXPECT_EQ(winamp_player_->calls, (std::vector<std::string>{"PlaylistAddNext /music/CD2/2.mp3"}));

  // Scripting on without a hook that agrees: no built-in action.
  state_.settings.gScriptEnable = true;
  EXPECT_EQ(Picker({{"ClientAction", "add"}, {"CDJID", "CD2"}, {"ref", "1"}}, 1), kBack);
  EXPECT_EQ(winamp_player_->calls.size(), 1u);
}

TEST_F(PickerTest, SaveWritesThePlaAndItsM3u) {
  // One whole album and four single tracks. The third entry has an unknown album and the fourth an
  // unknown track; both are skipped, and the entry after them is still saved.
  cdj_->playlist = PlaylistRecord({{"The Band", "First", ""}, {"Solo", "Second", "Together"}, {"Nobody", "Gone", "X"}, {"Solo", "Second", "Unknown"}, {"Solo", "Second", "Alone"}},
                                  {true, false, false, false, false});
  Picker({{"ClientAction", "save"}, {"filename", "my.playlist"}}, 0);
  // Each line holds the album ID and the track number less one: Together is track 2 and becomes 1,
  // Alone becomes 0. The whole album is -1. The dot in the name stays, and the extension goes
  // after it.
  EXPECT_EQ(ReadFile(home_ / "pla" / "my.playlist.pla"), "CDJ Playlist V1.1\nCD1 -1\nCD2 1\nCD2 0\n");
  // An .m3u has no entry for an album, so CD1 is written as its two tracks. Lengths are in
  // seconds: 2 minutes 5 seconds make 125, and 4 minutes 10 seconds make 250.
  EXPECT_EQ(ReadFile(home_ / "m3u" / "my.playlist.m3u"),
            "#EXTM3U\n"
            "#EXTINF:180,Artist - Opening\n/music/CD1/1.mp3\n"
            "#EXTINF:45,Artist - Closing\n/music/CD1/2.mp3\n"
            "#EXTINF:125,Artist - Together\n/music/CD2/2.mp3\n"
            "#EXTINF:250,Artist - Alone\n/music/CD2/1.mp3\n");
  EXPECT_TRUE(Logged("kvoMusic", "Album Picker Nobody/Gone not in Library Album Database"))
      << ::testing::PrintToString(LogLines());
  EXPECT_TRUE(Logged("kvoMusic", "Album Picker Solo/Second/Unknown not in Library Track Database"));

  // Refused names, no name, and a playlist of which nothing resolves leave the files as they are.
  for (const char* name : {"..\\x", "../x", "a/b", "..", "bad\x01name", ""}) {
    Picker({{"ClientAction", "save"}, {"filename", name}}, 0);
  }
  cdj_->playlist = PlaylistRecord({{"Nobody", "Gone", "X"}}, {false});
  Picker({{"ClientAction", "save"}, {"filename", "my.playlist"}}, 0);
  // The last save used the same name but resolved no item, and it must not replace the good list
  // with an empty one.
  EXPECT_EQ(ReadFile(home_ / "pla" / "my.playlist.pla"), "CDJ Playlist V1.1\nCD1 -1\nCD2 1\nCD2 0\n");
  std::vector<std::string> names;
  // The parent folder is searched as well, since that is where "../x" would have ended up.
  for (const auto& folder : {home_ / "pla", home_ / "m3u", home_}) {
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  }
  // Only the .pla and the .m3u of the one good save may exist.
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.find(".pla") != std::string::npos || n.find(".m3u") != std::string::npos; }),
            2)
      << ::testing::PrintToString(names);
}

// The site's guest saves no playlist: neither a new one nor over one there
// is. Another user does.
TEST_F(PickerTest, TheSitesGuestSavesNoPlaylist) {
  cdj_->playlist = PlaylistRecord({{"Solo", "Second", "Alone"}}, {false});
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first request.
  std::ofstream(home_ / "pla" / "Party.pla") << "CDJ Playlist V1.1\nCD1 -1\n";
  for (const char* guest : {"guest", "GUEST"}) {
    request_.variables["AUTH_USER"] = guest;
    for (const char* name : {"guestsaved", "Party"}) Picker({{"ClientAction", "save"}, {"filename", name}}, 0);
  }
  EXPECT_FALSE(fs::exists(home_ / "pla" / "guestsaved.pla"));
  EXPECT_FALSE(fs::exists(home_ / "m3u" / "guestsaved.m3u"));
  // Party had no .m3u to begin with, so one found here would mean the save was only half refused.
  EXPECT_FALSE(fs::exists(home_ / "m3u" / "Party.m3u"));
  EXPECT_EQ(ReadFile(home_ / "pla" / "Party.pla"), "CDJ Playlist V1.1\nCD1 -1\n");
  EXPECT_TRUE(Logged("kvoMusic", "Album Picker: the site's guest may not save the playlist guestsaved"));

  // Only the exact name, in any case, is the guest; "guests" merely begins with it and may save.
  request_.variables["AUTH_USER"] = "guests";
  Picker({{"ClientAction", "save"}, {"filename", "guestsaved"}}, 0);
  EXPECT_EQ(ReadFile(home_ / "pla" / "guestsaved.pla"), "CDJ Playlist V1.1\nCD2 0\n");
}

}  // namespace
}  // namespace kvo::frames
