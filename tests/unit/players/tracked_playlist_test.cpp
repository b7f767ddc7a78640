#include "players/tracked_playlist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "platform/db/database.h"
#include "players/custom/custom_player.h"
#include "players/player_services.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;

class RecordingHost : public StandalonePlayerHost {
 public:
  void WriteLog(std::string_view source, std::string_view message) override {
    lines.push_back(std::string(source) + ": " + std::string(message));
  }
  void LogError(std::string_view message, const std::exception&) override { errors.emplace_back(message); }
  // Marks what went through the program's name cleaner.
  std::string NoNasties(std::string_view text) override { return "~" + std::string(text); }
  void PublishTrackText(std::int16_t, const std::string& text) override { published.push_back(text); }
  void PublishStatus(std::int16_t, const PolledStatus& polled) override { statuses.push_back(polled); }
  void PublishTrackUnchanged(std::int16_t) override { ++unchanged; }
  void PublishNoPlaylist(std::int16_t) override {}
  std::string CleanUpCover(std::string_view text) override { return "clean-" + std::string(text); }
  std::vector<std::string> lines;
  std::vector<std::string> errors;
  std::vector<std::string> published;
  std::vector<PolledStatus> statuses;
  int unchanged = 0;
};

std::vector<std::string> Fields(const std::string& record) { return Split(record, std::string_view("\0", 1)); }
std::vector<std::string> Fields(const PlaylistStatus& record) { return Fields(record.Text()); }
std::vector<std::string> Fields(const std::shared_ptr<const FieldText>& listing) { return Fields(listing->Text()); }

// A real library file and .m3u: the library completes the first track's row
// once (the cover through the player's rule), an unknown track keeps the
// playlist's texts, and the records carry what the track change kept.
class TrackedPlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      db::Database library = db::Database::Open(folder_.Path() / "library.db", db::OpenMode::kCreate);
      library.ExecuteScript(
          "CREATE TABLE Albums (CDJID TEXT, Title TEXT, Artist TEXT, ImageFile TEXT);"
          "CREATE TABLE Tracks (CDJID TEXT, Track TEXT, SoundFile TEXT);"
          "INSERT INTO Albums VALUES ('A7', 'Gold: Greatest Hits', 'Abba', 'C:\\covers\\gold.jpg');"
          "INSERT INTO Tracks VALUES ('A7', '3', '/music/Abba/Gold/Abba - Dancing Queen.mp3');");
    }
    test::WriteFile(folder_.Path() / "Party.m3u",
                    "#EXTM3U\n#EXTINF:245,Abba - Dancing Queen\n/music/Abba/Gold/Abba - Dancing Queen.mp3\n"
                    "#EXTINF:181,Queen - Bicycle Race\n/music/Queen/Jazz/Queen - Bicycle Race.mp3\n");
    player_.SetName("Winamp 1");
    host_.settings.gLibraryDatabase = (folder_.Path() / "library.db").native();
    tracks_.OpenLibrary();
    tracks_.CreateRecordset();
    tracks_.Load(folder_.Path() / "Party.m3u", /*debug_mode=*/false);
  }

  // The rule sees the library's image text as it stands.
  std::string CoverOf(std::string image) {
    images_.push_back(image);
    return image.empty() ? "notfnd.jpg" : "cover.jpg";
  }
  void Change(std::int32_t position, std::int64_t length = 0) {
    tracks_.TrackChanged(position, length, [this](std::string image) { return CoverOf(std::move(image)); });
  }

  test::TempFolder folder_{"tracked"};
  RecordingHost host_;
  CustomPlayer player_{host_.Services()};
  TrackedPlaylist tracks_{player_, host_.Services(), host_};
  std::vector<std::string> images_;
};

// The library is the settings' file when there is one; any other name leaves
// none, and the look-up of a new track fails.
TEST_F(TrackedPlaylistTest, TheLibraryIsOpenedOnlyWhenTheSettingsNameAFile) {
  EXPECT_TRUE(tracks_.database);
  for (const std::string& name :
       {std::string(), (folder_.Path() / "missing.db").native(), folder_.Path().native()}) {
    tracks_.database.reset();
    host_.settings.gLibraryDatabase = name;
    tracks_.OpenLibrary();
    EXPECT_FALSE(tracks_.database) << name;
  }
}

// The reader cleans the listing's names with the program's cleaner and logs
// to the program's log, its trace lines only in debug mode; a new record set
// forgets the rows and the dictionary.
TEST_F(TrackedPlaylistTest, TheReaderUsesTheProgramsCleanerAndLog) {
  const std::vector<std::string> listing = Fields(tracks_.listing);
  ASSERT_EQ(listing.size(), 11u);
  EXPECT_EQ(listing[3], "~Abba");
  EXPECT_EQ(listing[4], "Gold");
  EXPECT_EQ(listing[5], "~Dancing Queen");
  EXPECT_EQ(tracks_.dictionary.size(), 2u);
  EXPECT_TRUE(host_.lines.empty());

  test::WriteFile(folder_.Path() / "Twice.m3u",
                  "/music/Abba/Gold/Abba - SOS.mp3\n/music/Abba/Gold/Abba - SOS.mp3\n");
  tracks_.CreateRecordset();
  EXPECT_TRUE(tracks_.dictionary.empty());
  tracks_.Load(folder_.Path() / "Twice.m3u", /*debug_mode=*/false);
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"kvoMusic: Duplicate Playlist Item Abba - Gold - SOS in Playlist"}));

  host_.lines.clear();
  tracks_.CreateRecordset();
  tracks_.Load(folder_.Path() / "Twice.m3u", /*debug_mode=*/true);
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"kvoMusic Debug: Playlist Dictionary Entry Abba - Gold - SOS",
                                                   "kvoMusic: Duplicate Playlist Item Abba - Gold - SOS in Playlist"}));
  EXPECT_EQ(tracks_.rows.RecordCount(), 2);
  EXPECT_EQ(tracks_.highest_id, 1);
}

TEST_F(TrackedPlaylistTest, ATrackKnownToTheLibraryIsCompletedOnce) {
  EXPECT_EQ(tracks_.highest_id, 1);
  const PlaylistStatus before = tracks_.PlaylistRecord("Party", 0);
  Change(0);
  EXPECT_EQ(images_, (std::vector<std::string>{"C:\\covers\\gold.jpg"}));
  EXPECT_EQ(host_.published, (std::vector<std::string>{"Abba - Dancing Queen"}));
  std::vector<std::string> current = Fields(tracks_.CurrentRecord("Party"));
  ASSERT_EQ(current.size(), 10u);
  EXPECT_EQ(current[0], "Party");
  EXPECT_EQ(current[1], "A7");
  EXPECT_EQ(current[2], "3");
  EXPECT_EQ(current[5], "Gold: Greatest Hits");
  EXPECT_EQ(current[6], "Dancing Queen");
  EXPECT_EQ(current[7], "4:05");  // the playlist's length when the player knows none
  EXPECT_EQ(current[9], "cover.jpg");
  const std::vector<std::string> playlist = Fields(tracks_.PlaylistRecord("Party", 0));
  EXPECT_EQ(playlist[5], "Queen");                     // the next item
  EXPECT_EQ(playlist[13 + 3], "Gold: Greatest Hits");  // the listing's album of entry 0
  // The records share the slot's listing, not a copy of it; one answered
  // before keeps the listing it was given.
  EXPECT_EQ(tracks_.PlaylistRecord("Party", 0).Field(13 + 3).data(), tracks_.listing->Field(1 + 3).data());
  EXPECT_EQ(before.Field(13 + 3), "Gold");

  // Once completed, the row is not looked up again, even without a library.
  tracks_.database.reset();
  Change(0, 200);
  EXPECT_EQ(images_.size(), 1u);
  EXPECT_TRUE(host_.errors.empty());
  current = Fields(tracks_.CurrentRecord("Party"));
  EXPECT_EQ(current[1], "A7");
  EXPECT_EQ(current[7], "3:20");  // the player's length first
}

TEST_F(TrackedPlaylistTest, UnknownTracksAndMissingRowsKeepThePlaylistTexts) {
  Change(1);
  EXPECT_TRUE(images_.empty());
  std::vector<std::string> current = Fields(tracks_.CurrentRecord("Party"));
  EXPECT_EQ(current[1], "");
  EXPECT_EQ(current[4], "Queen");
  EXPECT_EQ(current[5], "Jazz");
  EXPECT_EQ(current[6], "Bicycle Race");
  // The library does not know the track: its listing entry keeps the folder's
  // album, which the album picker's save names the track by.
  EXPECT_EQ(Fields(tracks_.PlaylistRecord("Party", 1))[13 + 5 + 3], "Jazz");

  // No row at the position: every field empty, no track text published.
  Change(7);
  current = Fields(tracks_.CurrentRecord("Party"));
  EXPECT_EQ(current[4] + current[5] + current[6] + current[7] + current[9], "");
  EXPECT_EQ(host_.published.back(), "");

  // Without a library a new row's look-up fails under the player's name.
  tracks_.database.reset();
  Change(0);
  EXPECT_EQ(host_.errors, (std::vector<std::string>{"Winamp 1 GetLibraryInfo"}));
  EXPECT_EQ(Fields(tracks_.CurrentRecord("Party"))[6], "Dancing Queen");
}

// The end of a poll: a new position runs the player's track change, the same
// one publishes the track unchanged, the status change is against the last
// poll; a load makes the next poll a track change; a failing track change is
// logged and the title at the position is still read.
TEST_F(TrackedPlaylistTest, EndPollComparesWithTheLastPoll) {
  struct Step {
    const char* status;
    std::int32_t position;
    bool status_changed;
    bool track_changed;
  };
  const Step steps[] = {
      {"playing", 0, true, true},
      {"playing", 0, false, false},
      {"paused", 0, true, false},
      {"paused", 1, false, true},
  };
  for (const Step& step : steps) {
    int changes = 0;
    PolledStatus polled;
    polled.status = step.status;
    tracks_.EndPoll("Winamp 1 GetPlayerInfo 0", polled, step.position, [&] { ++changes; });
    ASSERT_FALSE(host_.statuses.empty());
    EXPECT_EQ(host_.statuses.back().status_changed, step.status_changed) << step.status << step.position;
    EXPECT_EQ(changes, step.track_changed ? 1 : 0) << step.status << step.position;
  }
  EXPECT_EQ(host_.unchanged, 2);

  tracks_.Load(folder_.Path() / "Party.m3u", /*debug_mode=*/false);
  tracks_.EndPoll("Winamp 1 GetPlayerInfo 0", PolledStatus{}, 1, [] { throw std::runtime_error("no window"); });
  EXPECT_EQ(host_.errors, (std::vector<std::string>{"Winamp 1 GetPlayerInfo 0"}));
  EXPECT_EQ(Fields(tracks_.CurrentRecord("Party"))[6], "Bicycle Race");
}

// A playlist of thousands of entries is read apart from the host thread:
// the load returns at once with nothing of it loaded, and the first poll
// after its reading ended takes it over whole, with the reader's lines, as a
// track change. A load given meanwhile replaces it: the long read is
// dropped.
TEST_F(TrackedPlaylistTest, ALongPlaylistIsReadApartAndTakenOverAtAPoll) {
  constexpr int kEntries = 5000;
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < kEntries; ++i) {
    text += "#EXTINF:100,Band - Song " + std::to_string(i) + "\n/music/Band/Album/Band - Song " + std::to_string(i) +
            ".mp3\n";
  }
  text += "/music/Band/Album/Band - Song 7.mp3\n";  // written twice
  ASSERT_GT(text.size(), TrackedPlaylist::kReadAtOnceBytes);
  const auto text_held = std::make_shared<const std::string>(text);

  tracks_.LoadText(text_held, /*debug_mode=*/false);
  EXPECT_TRUE(tracks_.Reading());
  EXPECT_EQ(tracks_.rows.RecordCount(), 0u);
  int changes = 0;
  ASSERT_TRUE(test::Eventually(
      [&] {
        tracks_.EndPoll("Winamp 1 GetPlayerInfo 0", PolledStatus{}, 4321, [&] {
          ++changes;
          Change(4321);
        });
        return !tracks_.Reading();
      },
      10s, 5ms));
  EXPECT_EQ(tracks_.rows.RecordCount(), static_cast<std::size_t>(kEntries + 1));
  EXPECT_EQ(tracks_.highest_id, kEntries);
  EXPECT_EQ(host_.published.back(), "Band - Song 4321");
  EXPECT_EQ(Fields(tracks_.listing).size(), 1u + 5u * (kEntries + 1));
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"kvoMusic: Duplicate Playlist Item Band - Album - Song 7 in Playlist"}));
  // A poll while it was read found no row: the position's track showed
  // nothing; the poll that took it over was a track change.
  EXPECT_GE(changes, 1);

  tracks_.LoadText(text_held, /*debug_mode=*/false);
  EXPECT_TRUE(tracks_.Reading());
  tracks_.Load(folder_.Path() / "Party.m3u", /*debug_mode=*/false);
  EXPECT_FALSE(tracks_.Reading());
  std::this_thread::sleep_for(100ms);
  tracks_.EndPoll("Winamp 1 GetPlayerInfo 0", PolledStatus{}, 0, [] {});
  EXPECT_EQ(tracks_.rows.RecordCount(), 2u);
  EXPECT_EQ(tracks_.highest_id, 1);
}

// The seconds played stand still from the poll that finds the player paused
// to the one that finds it playing again; a new track starts them afresh.
TEST_F(TrackedPlaylistTest, ThePlayedTimeStandsStillWhilePaused) {
  auto clock = std::chrono::system_clock::now();
  tracks_.now = [&] { return clock; };
  const auto poll = [&](const char* status, std::int32_t position) {
    PolledStatus polled;
    polled.status = status;
    tracks_.EndPoll("Winamp 1 GetPlayerInfo 0", polled, position, [&] { Change(position); });
  };
  const auto played = [&] { return Fields(tracks_.CurrentRecord("Party"))[8]; };
  const struct {
    int seconds_later;
    const char* status;
    std::int32_t position;
    const char* played;
  } steps[] = {
      {0, "playing", 0, "0"},
      {5, "playing", 0, "5"},
      {2, "paused", 0, "7"},
      {30, "paused", 0, "7"},
      {0, "playing", 0, "7"},
      {3, "playing", 0, "10"},
      {1, "paused", 0, "11"},
      {4, "paused", 1, "0"},
      {6, "paused", 1, "0"},
      {0, "playing", 1, "0"},
      {2, "stopped", 1, "2"},
  };
  for (const auto& step : steps) {
    clock += std::chrono::seconds(step.seconds_later);
    poll(step.status, step.position);
    EXPECT_EQ(played(), step.played) << step.seconds_later << " s later " << step.status << " " << step.position;
  }
}

// A player that reports its place in the track (the browser's page) sets the
// seconds played when the count is more than a poll's worth off it (a page
// that came back at its kept place, a seek), paused or playing; a report
// within that of the count leaves it, so it does not stutter.
TEST_F(TrackedPlaylistTest, ThePlayedTimeFollowsAReportedPlaceOnlyWhenItIsOff) {
  auto clock = std::chrono::system_clock::now();
  tracks_.now = [&] { return clock; };
  const auto played = [&] { return Fields(tracks_.CurrentRecord("Party"))[8]; };
  const struct {
    int seconds_later;
    const char* status;
    double reported;
    const char* played;
  } steps[] = {
      {0, "paused", 5.2, "5"},     // the first report after a restart
      {30, "paused", 5.2, "5"},    // paused: it stands still
      {0, "playing", 5.4, "5"},    // in step: the count goes on
      {4, "playing", 8.1, "9"},    // a poll late, in step: no stutter
      {1, "playing", 8.9, "10"},   //
      {1, "playing", 40.0, "40"},  // a seek
      {1, "playing", 0.5, "0"},    // back to the start
      {3, "playing", -1, "0"},     // no place is the start
  };
  for (const auto& step : steps) {
    clock += std::chrono::seconds(step.seconds_later);
    PolledStatus polled;
    polled.status = step.status;
    tracks_.EndPoll("Winamp 1 GetPlayerInfo 0", polled, 0, [&] { Change(0); });
    tracks_.FollowReportedPlace(step.reported);
    EXPECT_EQ(played(), step.played) << step.seconds_later << " s later " << step.status << " at " << step.reported;
  }
}

}  // namespace
}  // namespace kvo
