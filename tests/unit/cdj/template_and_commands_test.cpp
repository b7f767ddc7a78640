// Template expansion, MidString, the host's text commands and the clearing
// of the role devices.

#include <gtest/gtest.h>

#include "fake_jukebox_host.h"

namespace kvo::cdj {
namespace {

using test::LinkFixture;

// Fields count from 1, so index 0 and an index past the last field both give an empty string. Two
// delimiters side by side enclose an empty field: "a,,c" has "c" at 3, not at 2. A longer
// delimiter such as "--" is matched as a whole.
TEST(MidString, PicksOneFieldCountingFromOne) {
  struct Case {
    const char* text;
    int n;
    const char* delimiter;
    const char* field;
  };
  for (const Case& c : {Case{"abc", 1, ",", "abc"}, Case{"abc", 2, ",", ""}, Case{"abc", 0, ",", ""},
                        Case{"a,,c", 1, ",", "a"}, Case{"a,,c", 2, ",", ""}, Case{"a,,c", 3, ",", "c"},
                        Case{"a,,c", 4, ",", ""}, Case{"a--b--c", 2, "--", "b"}, Case{"", 1, ",", ""}}) {
    EXPECT_EQ(MidString(c.text, c.n, c.delimiter), c.field) << c.text << " " << c.n;
  }
  // Both kinds of slash end the folder part, and a name without either comes back unchanged.
  EXPECT_EQ(FileNameFromPath("/music/Abba/SOS.mp3"), "SOS.mp3");
  EXPECT_EQ(FileNameFromPath("C:\\pla\\Party.pla"), "Party.pla");
  EXPECT_EQ(FileNameFromPath("Party.pla"), "Party.pla");
}

// A track time with a colon is turned into seconds, the running time is taken off and 5 is added:
// 3:45 less 1:00 gives 225 - 60 + 5 = 170. A running time without a colon, such as "60", is not
// subtracted, which leaves 230. A track time without a colon gives 5 whether or not the track is
// announced; 3:45 gives an empty value while it is not announced.
TEST(ConvertTemplate, TheRefreshTagCountsFromTheTrackTimeAndTheRunningTime) {
  struct Case {
    const char* track_time;
    const char* time_value;
    bool announced;
    const char* tag;
  };
  for (const Case& c : {Case{"3:45", "1:00", true, "<meta http-equiv='refresh' content='170'>"},
                        Case{"3:45", "60", true, "<meta http-equiv='refresh' content='230'>"},
                        Case{"3:45", "1:00", false, "<meta http-equiv='refresh' content=''>"},
                        Case{"225", "1:00", true, "<meta http-equiv='refresh' content='5'>"},
                        Case{"", "", false, "<meta http-equiv='refresh' content='5'>"},
                        Case{"x:45", "1:00", true, "<meta http-equiv='refresh' content=''>"},
                        // Times past a Long overflow: no number, and the running time is left out.
                        Case{"1e50:00", "1:00", true, "<meta http-equiv='refresh' content=''>"},
                        Case{"35791394:07", "1:00", true, "<meta http-equiv='refresh' content=''>"},
                        Case{"3:45", "-1e50:00", true, "<meta http-equiv='refresh' content='230'>"}}) {
    // 35791394 minutes and 7 seconds make 2147483647, the largest signed 32-bit value. That case
    // expects no number, although the result after taking off 60 and adding 5 would fit again.
    LinkFixture f;
    f.link.State().track_time = c.track_time;
    f.link.State().time_value = c.time_value;
    f.link.State().announced = c.announced;
    EXPECT_EQ(f.link.ConvertTemplate("%CALCMETA%", 0), c.tag) << c.track_time << " " << c.time_value;
  }
}

TEST(ConvertTemplate, ValuesAreInsertedAsTheyReadAndNeverExpandedAgain) {
  LinkFixture f;
  CDJState& state = f.link.State();
  // The artist holds text that reads like three placeholders, one of them a host call. It has to
  // come out unchanged, and the empty call list below shows that the speak command did not run.
  state.artist = "%COVER% %HSCMD:speak|hi% %CALCMETA%";
  state.title = "T";
  state.cover = "c.jpg";
  state.playlist_file = "/pla/Party.pla";
  state.playlist[3] = PlaylistRow{"3", "Al", "Ar", "Ti", ""};
  // The row is picked by the second argument of ConvertTemplate. Within a search row the album is
  // read from index 1, the id from 6 and the track number from 7.
  state.search[2] = {"2", "SAl", "SAr", "STi", "x", "y", "ID", "7"};
  EXPECT_EQ(f.link.ConvertTemplate("<BB>%ARTIST%<BB>%TRACK%<BR>", 0),
            "<BB>%COVER% %HSCMD:speak|hi% %CALCMETA%<BB>T<BR>");
  EXPECT_TRUE(f.host.host_object.calls.empty());
  EXPECT_EQ(f.link.ConvertTemplate("%PLAYLIST_POSITION%.%PLAYLIST_ARTIST%.%EXPLODE%.%PLAYLIST_FILENAME%", 3),
            "3.Ar.true.Party.pla");
  EXPECT_EQ(f.link.ConvertTemplate("%SEARCHLIST_CDJID%/%SEARCHLIST_TRACKNUM%/%SEARCHLIST_ALBUM%", 2), "ID/7/SAl");
  // A "%" that encloses no known placeholder stays as text, here both the one after 100 and the
  // last one.
  EXPECT_EQ(f.link.ConvertTemplate("no placeholder 100% sure %", 0), "no placeholder 100% sure %");
  EXPECT_EQ(f.link.ConvertTemplate("%LOCATION%%PLAYLIST_CUR_POSITION%", 0), "0");
  // A row outside 0 to 1000 fails at the row placeholder only.
  EXPECT_EQ(f.link.ConvertTemplate("%TRACK%:%PLAYLIST_ARTIST%", 1001), "T:");
  // Of the expansions above, just the one with row 1001 left a log entry, and it still returned
  // the text before the failing placeholder.
  ASSERT_EQ(f.host.log.size(), 1u);
  // A search backwards from position 0 can match at the start alone, so this is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(f.host.log[0].rfind("ConvertTemplate | ", 0), 0u);
}

TEST(ConvertTemplate, HostCallsAndPropertiesOfTheTemplateItself) {
  LinkFixture f;
  // Text after the "|" reaches the host member as its argument; without it the member gets none.
  // The fake host records a property read in the same form as a call.
  EXPECT_EQ(f.link.ConvertTemplate("[%HSCMD:DeviceString|z9%][%HSCMD:Version%][%HSPROP:Name%]", 0),
            "[DeviceString(z9)][Version()][Name()]");
  EXPECT_EQ(f.host.host_object.calls, (std::vector<std::string>{"DeviceString(z9)", "Version()", "Name()"}));
  // A failing member gets no value; a call without its closing "%" leaves the rest as it reads.
  EXPECT_EQ(f.link.ConvertTemplate("a%HSCMD:Missing%b", 0), "ab");
  EXPECT_EQ(f.link.ConvertTemplate("%TRACK%x%HSCMD:Version|abc", 0), "x%HSCMD:Version|abc");
  // The last call recorded is still the failing one, so the unclosed Version call did not reach
  // the host.
  EXPECT_EQ(f.host.host_object.calls.back(), "Missing()");
}

// Words are matched with their case: "Play" and a lower-case "passthru:" send nothing. The
// upper-case prefix sends the rest of the text as it stands, so PASSTHRU:cdj:sleep is not followed
// by the getstate that the plain word sleep adds.
TEST(HomeseerCmd, WordsBecomeJukeboxCommands) {
  struct Case {
    const char* command;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"next", {"cdj:playlist_next"}},
      {"prev", {"cdj:playlist_prev"}},
      {"volup", {"cdj:vol+"}},
      {"voldown", {"cdj:vol-"}},
      {"mute", {"cdj:mute[toggle]"}},
      {"sleep", {"cdj:sleep", "cdj:getstate"}},
      {"wake", {"cdj:awaken"}},
      {"loop", {"cdj:playlist_loop[toggle]"}},
      {"play", {"cdj:playlist_play"}},
      {"stop", {"cdj:playlist_stop"}},
      {"pause", {"cdj:playlist_pause"}},
      {"exit", {"cdj:exit"}},
      {"Play", {}},
      {"shutdown", {}},
      {"PASSTHRU:cdj:sleep", {"cdj:sleep"}},
      {"passthru:cdj:sleep", {}},
      {"PASSTHRU:cdj:search[x]", {"cdj:search[x]"}},
  };
  for (const Case& c : cases) {
    // A new fixture for each word keeps the commands and device writes of one case out of the
    // next.
    LinkFixture f;
    std::string command = c.command;
    f.link.homeseer_cmd(command);
    EXPECT_EQ(f.host.Sent(), c.sent) << c.command;
    // The status device: "sleeping" after a sleep, blanked by shutdown and exit.
    const std::string word = c.command;
    std::vector<std::string> status;
    // "passthru:cdj:sleep" contains the word too but sends nothing, so the status device must stay
    // unwritten there.
    if (word.find("sleep") != std::string::npos && !c.sent.empty()) status = {"sleeping"};
    if (word == "shutdown" || word == "exit") status = {""};
    EXPECT_EQ(f.host.WritesTo("z63"), status) << c.command;
  }
  LinkFixture f;
  std::string raw = "PASSTHRU:cdj:vol+";
  f.link.homeseer_cmd(raw);
  // The prefix is stripped in the caller's own string, which is why the commands are passed as
  // named strings and not as literals.
  EXPECT_EQ(raw, "cdj:vol+");
  std::string voice = "voiceon";
  f.link.homeseer_cmd(voice);
  EXPECT_TRUE(f.link.State().voice);
  voice = "voiceoff";
  f.link.homeseer_cmd(voice);
  EXPECT_FALSE(f.link.State().voice);
  // While the jukebox program starts, a word is queued like any command.
  f.host.load_timeout = true;
  std::string next = "next";
  f.link.homeseer_cmd(next);
  EXPECT_EQ(f.link.gSlinkeQueue().back().Data, "cdj:playlist_next");
}

TEST(HomeseerCmd, ShutdownAndExitBlankTheRoleDevices) {
  LinkFixture f;
  std::string command = "shutdown";
  f.link.homeseer_cmd(command);
  std::vector<std::string> blanked;
  for (const auto& [code, text] : f.host.writes) {
    EXPECT_EQ(text, "");
    blanked.push_back(code);
  }
  // The comparison covers order as well as codes: z9 first, then z64 down to z59, z18, and z10 up
  // to z16. A new role device or a reordered loop has to be matched here.
  EXPECT_EQ(blanked, (std::vector<std::string>{"z9", "z64", "z63", "z62", "z61", "z60", "z59", "z18", "z10", "z11",
                                               "z12", "z13", "z14", "z15", "z16"}));
  // With the setting off no device is written, yet the exit command still goes to the jukebox.
  LinkFixture off;
  off.host.settings.gPopulateTTFDevices = false;
  std::string exit = "exit";
  off.link.homeseer_cmd(exit);
  EXPECT_TRUE(off.host.writes.empty());
  EXPECT_EQ(off.host.Sent(), std::vector<std::string>{"cdj:exit"});
}

}  // namespace
}  // namespace kvo::cdj
