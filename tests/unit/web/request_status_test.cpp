/*
 * Sends requests through ProcessASP and checks what is left in the request context: the chosen
 * player slot, the parsed query values and the snapshot of the player's state. The frame R9 has no
 * row in the frame table, so the status is read but no page is built. The fixture's r_ and state_
 * carry over from one Get to the next within a test, which several tests use to show that a value
 * is kept or replaced. The text helpers for names, HTML and numbers are tested directly at the
 * end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host/host_tables.h"
#include "players/cdj/jukebox_link.h"
#include "runtime/runtime_player_context.h"
#include "support/temp_folder.h"
#include "web/request_status.h"
#include "web_fixture.h"

namespace kvo::web {
namespace {

class RequestStatusTest : public WebFixture {};

// The choice is remembered in memory under the client's address, while the settings file stays as
// it was.
TEST_F(RequestStatusTest, AFirstRequestTakesTheDefaultPlayerAndDoesNotWriteTheSettings) {
  state_.gDefaultPlayer = 1;
  Get({{"Frame", "R9"}});
  EXPECT_EQ(r_.gCurrentPlayer, 1);
  EXPECT_EQ(state_.web.gClientPlayers.at("10.0.0.5"), 1);
  // GetINISetting returns its third argument when the key is missing, so "unset" proves that
  // nothing was written.
  EXPECT_EQ(Host().GetINISetting("Player", "10.0.0.5", "unset", "kvoMusic.ini"), "unset");
}

// The fixture sets gMaxPlayer to 1, so slots 0 and 1 are in use. A stored "5" or "-1" falls back
// to 0, while "abc" is no number and gives the default player, 1.
TEST_F(RequestStatusTest, StoredSlotsOutsideTheSlotsInUseFallBackToSlotZero) {
  state_.gDefaultPlayer = 1;
  struct Case {
    std::string stored;
    int expected;
  } cases[] = {{"1", 1}, {"5", 0}, {"-1", 0}, {"abc", 1}, {"0", 0}};
  int n = 0;
  for (const Case& c : cases) {
    // A new address for each case, because a request leaves an entry in gClientPlayers that could
    // hide the stored setting from the next case.
    const std::string address = "10.0.1." + std::to_string(++n);
    Host().SaveINISetting("Player", address, c.stored, "kvoMusic.ini");
    Get({{"Frame", "R9"}}, address);
    EXPECT_EQ(r_.gCurrentPlayer, c.expected) << c.stored;
  }
  // A per-client entry that no longer lies in use falls back too.
  state_.web.gClientPlayers["10.0.2.1"] = -3;
  Get({{"Frame", "R9"}}, "10.0.2.1");
  EXPECT_EQ(r_.gCurrentPlayer, 0);
}

// The action is kept as sent in gClientAction, while its split fields turn ^ into an apostrophe:
// "a^b~c" gives "a'b" and "c".
TEST_F(RequestStatusTest, QueryValuesAndTheEchoedStateFields) {
  Get({{"Frame", "R9"}, {"ClientAction", "a^b~c"}, {"pla", "  Rock  "}, {"pointer", "7"}, {"burn", "y"}});
  EXPECT_EQ(r_.gClientFields, (std::vector<std::string>{"a'b", "c"}));
  EXPECT_EQ(r_.gClientAction, "a^b~c");
  EXPECT_EQ(r_.gPla, "Rock");
  EXPECT_EQ(r_.gPointer, "7");
  EXPECT_EQ(r_.gBurn, "y");
  Get({{"Frame", "R9"}});
  // Without an action there is still one empty field, not an empty list.
  EXPECT_EQ(r_.gClientFields, (std::vector<std::string>{""}));
}

// The state is split into the nine fields the pages read and one more that
// holds the rest: a value of millions of separators makes ten fields.
TEST_F(RequestStatusTest, TheEchoedStateIsSplitNoFurtherThanItIsRead) {
  // From ten fields on, the last one holds the unsplit rest with its ^ unchanged. Of 4,000,000
  // separators nine are used up, which leaves 3,999,991 in the tenth field.
  const struct {
    std::string action;
    std::vector<std::string> fields;
  } cases[] = {
      {"0~a^b~2~3~4~5~6~7~8", {"0", "a'b", "2", "3", "4", "5", "6", "7", "8"}},
      {"0~1~2~3~4~5~6~7~8~9", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"0~1~2~3~4~5~6~7~8~9^~10~11", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9^~10~11"}},
      {std::string(4'000'000, '~'), {"", "", "", "", "", "", "", "", "", std::string(3'999'991, '~')}},
  };
  for (const auto& c : cases) {
    Get({{"Frame", "R9"}, {"ClientAction", c.action}});
    // The message is cut to 40 characters so that a failure of the huge case stays readable.
    EXPECT_EQ(r_.gClientFields, c.fields) << c.action.substr(0, 40);
  }
}

TEST_F(RequestStatusTest, SnapshotOfACompleteAndAnIncompleteTrackRecord) {
  jukebox_->status = "playing";
  // Counted from 0, the next track's title is field 9 of this record.
  jukebox_->playlist = Record({"", "Start of Playlist", "/p/Mix.pla", "Mix", "1", "", "", "", "", "Next Song", "", "",
                               "", "End of Playlist"});
  // Ten fields, last index 9, is the shortest record accepted as complete; the cover is that last
  // field.
  jukebox_->current = Record({"", "CD1", "3", "", "The Band", "Album", "It's \"Song\"", "03:10", "00:42", "c.jpg"});
  // The two folders differ so that the check shows which one was taken: slot 0 holds a ".pla"
  // player and gets PlaylistPath.
  state_.settings.PlaylistPath = "/pla/";
  state_.settings.PlaylistPath2 = "/m3u/";
  Get({{"Frame", "R9"}});
  EXPECT_EQ(r_.gPlayerStatus, "playing");
  EXPECT_EQ(r_.gPlaylistFolder, "/pla/");
  EXPECT_EQ(r_.gArtist, "The Band");
  // Both the apostrophe and the double quotes are dropped from the title.
  EXPECT_EQ(r_.gTrack, "Its Song");
  EXPECT_EQ(r_.gTrackTime, "03:10");
  EXPECT_EQ(r_.gTimeLeft, "00:42");
  EXPECT_EQ(r_.gCover, "c.jpg");
  EXPECT_EQ(r_.gCDJID, "CD1");
  EXPECT_EQ(r_.gTrackNum, "3");
  EXPECT_EQ(r_.gTrackNext, "Next Song");
  EXPECT_EQ(r_.gCurrentVolume, "50");

  // Nine fields (last index 8) count as empty.
  jukebox_->current = Record({"", "CD1", "3", "", "A", "B", "C", "03:10", "00:42"});
  jukebox_->playlist.clear();
  Get({{"Frame", "R9"}});
  EXPECT_EQ(r_.gTrack, "");
  EXPECT_EQ(r_.gArtist, "");
  EXPECT_EQ(r_.gTrackTime, "00:15");
  EXPECT_EQ(r_.gTimeLeft, "00:00");
  // The separator needs its explicit length, since a string_view made from "\0" alone would be
  // empty.
  EXPECT_EQ(Split(r_.gPlaylistFields.Text(), std::string_view("\0", 1)), state_.gDefaultPlaylistFields);
}

TEST_F(RequestStatusTest, AnEmptySlotIsLoggedAndLeavesTheSnapshot) {
  state_.slots.gPlayers[0].reset();
  // A marker value: it survives because the failure comes before the snapshot is replaced.
  r_.gPlayerStatus = "before";
  Get({{"Frame", "R9"}});
  EXPECT_EQ(r_.gPlayerStatus, "before");
  EXPECT_TRUE(Logged("kvoMusic", "GetCurrentStatus 0,0,0  Line 0 Object variable or With block variable not set"));
}

// With a volume device set, its text replaces the player's own answer of "50". Markup and the
// percent sign are removed, and text without a number gives "0".
TEST_F(RequestStatusTest, VolumeFromTheVolumeDevice) {
  state_.settings.gVolumeDC = "Q1";
  const std::int32_t ref = Host().NewDeviceRef("Volume");
  // House code Q and device code 1 together form the address Q1 named in the setting.
  Host().GetDeviceByRef(ref)->Set("hc", Variant("Q"));
  Host().GetDeviceByRef(ref)->Set("dc", Variant("1"));
  Host().SetDeviceString("Q1", "<b>45%</b>&nbsp;");
  Get({{"Frame", "R9"}});
  EXPECT_EQ(r_.gCurrentVolume, "45");
  Host().SetDeviceString("Q1", "<b>loud</b>");
  Get({{"Frame", "R9"}});
  EXPECT_EQ(r_.gCurrentVolume, "0");
}

TEST(TextRoutines, NoTheStripHtmlMakeNumber) {
  EXPECT_EQ(NoThe("The Beatles"), "Beatles");
  EXPECT_EQ(NoThe("Beatles, The"), "Beatles");
  // The article goes only when a name follows it, and "Theory" stays because no blank follows
  // "The".
  EXPECT_EQ(NoThe("The "), "The ");
  EXPECT_EQ(NoThe("Theory"), "Theory");
  EXPECT_EQ(StripHTML("<b>45%</b>&NBSP;&nbsp"), "45%");
  // An opening bracket that is never closed is kept as text.
  EXPECT_EQ(StripHTML("a<b>c<d"), "ac<d");
  EXPECT_EQ(MakeNumber(" 45%"), "45");
  EXPECT_EQ(MakeNumber("-1.5e2x"), "-1.5e2");
  EXPECT_EQ(MakeNumber("none"), "0");
  EXPECT_EQ(MakeNumber(""), "0");
}

// A request for the first jukebox slot, enabled and local, sets the jukebox
// link up once; a disabled, remote or other slot leaves it alone.
TEST_F(RequestStatusTest, TheFirstLocalJukeboxGetsItsLinkSetUp) {
  test::TempFolder windows("windows");
  ::setenv("KVO_WINDOWS_DIR", windows.Path().c_str(), 1);
  struct Case {
    const char* name;
    bool enabled;
    const char* remote_server;
    std::int16_t player;
    bool set_up;
  };
  // The case that sets up the link comes last, because nothing in the loop clears
  // gSlinkeInitialized again.
  for (const Case& c : {Case{"disabled", false, "", 0, false}, Case{"remote", true, "DEN", 0, false},
                        Case{"another slot", true, "", 1, false}, Case{"first local jukebox", true, "", 0, true}}) {
    state_.slots.gPlayerEnabled[0] = c.enabled;
    state_.gRemoteServer[0] = c.remote_server;
    state_.web.gClientPlayers["10.0.0.5"] = c.player;
    Get({{"Frame", "R9"}});
    EXPECT_EQ(state_.gSlinkeInitialized, c.set_up) << c.name;
  }
  EXPECT_TRUE(std::filesystem::exists(windows.Path() / "slinke.sock"));  // the control listens for the jukebox
  // Closes the link while its folder still exists; state_ outlives the temporary folder, which
  // goes at the end of this test.
  state_.PlayerContextOf().Jukebox().Shutdown();
  ::unsetenv("KVO_WINDOWS_DIR");
}

}  // namespace
}  // namespace kvo::web
