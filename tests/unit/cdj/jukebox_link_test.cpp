// The jukebox link with a recording control: set-up, the start-up queue and
// the notifications.

#include <gtest/gtest.h>

#include "common/text.h"
#include "fake_jukebox_host.h"
#include "players/status_records.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::cdj {
namespace {

using test::FakeJukeboxHost;
using test::LinkFixture;

std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

TEST(JukeboxSetUp, SetsTheControlUpOnceWithTheDevicesOfTheDevicesFile) {
  kvo::test::TempFolder folder("slinke");
  kvo::test::WriteFile(folder.Path() / "Config" / "slinkdevices.ini",
                       "CDJADDDEV,amp|type=devtx|1|2|3,ignored\r\n"
                       "cdjadddev,tv|type=devtx|4|5|6\r\n"
                       "CDJADDDEV,short|type=devtx|7\r\n"
                       "CDJADDDEV,word|type=devtx|x|1|1\r\n"
                       "OTHER,x|y|1|2|3\r\n");
  FakeJukeboxHost host;
  host.settings.gHomeseerComputer = folder.Path().native();
  bool initialized = false;
  JukeboxLink link(host, initialized);
  link.EnsureInitialized();
  link.EnsureInitialized();  // once only
  ASSERT_NE(host.control, nullptr);
  EXPECT_EQ(host.control->calls, (std::vector<std::string>{
                                     "13", "2 1", "8 cdj|type=devtx|1|1|0", "8 cdjr|type=devrx|1|1|0",
                                     "4 amp|type=devtx|1|2|3", "7 cdj:getstate", "6 cdj|notify_playing_item[on]",
                                     "6 cdj|notify_playing_timecode[on]"}));
  EXPECT_TRUE(initialized);
  // The two short or broken lines are logged and skipped.
  EXPECT_EQ(StartingWith(host.log, "Slinkx_Init").size(), 2u);
  EXPECT_EQ(host.variables, (std::vector<std::string>{"create kvoMusic_SlinkX", "save kvoMusic_SlinkX=/run/slinke.sock"}));
  EXPECT_EQ(link.State().cover, "/album.jpg");

  link.Shutdown();
  EXPECT_EQ(host.control->calls.back(), "14");
  EXPECT_EQ(host.variables.back(), "delete kvoMusic_SlinkX");
  EXPECT_FALSE(initialized);
  EXPECT_FALSE(link.SlinkeFormLoaded());
}

// Another program holds the link to the jukebox: each use tries again, and
// the log says why once, again only when the reason changes.
TEST(JukeboxSetUp, AControlThatCannotBeMadeIsLoggedOncePerReason) {
  FakeJukeboxHost host;
  host.refuse = "linked elsewhere";
  bool initialized = false;
  JukeboxLink link{host, initialized};
  link.EnsureInitialized();
  EXPECT_FALSE(initialized);
  EXPECT_EQ(link.SlinkeSendEx("cdj:getstate"), 0);
  link.EnsureInitialized();
  EXPECT_EQ(host.log, std::vector<std::string>{"SlinkeForm | linked elsewhere"});
  host.refuse = "no folder";
  link.SlinkeSendEx("cdj:getstate");
  link.SlinkeSendEx("cdj:getstate");
  EXPECT_EQ(host.log, (std::vector<std::string>{"SlinkeForm | linked elsewhere", "SlinkeSendEx | no folder"}));

  host.refuse.reset();  // the other program is gone
  link.EnsureInitialized();
  EXPECT_TRUE(initialized);
  EXPECT_EQ(host.Sent().front(), "cdj:getstate");
}

TEST(JukeboxQueue, CommandsWaitWhileTheJukeboxStartsAndGoOutOnceInOrder) {
  LinkFixture f;
  f.host.load_timeout = true;
  EXPECT_EQ(f.link.SlinkeSendEx("cdj:playlist_stop"), 0);
  EXPECT_EQ(f.link.SlinkeSendEx("cdj:playlist_load[Party]"), 0);
  EXPECT_TRUE(f.host.Sent().empty());
  ASSERT_EQ(f.link.gSlinkeQueue().size(), 2u);
  EXPECT_EQ(f.link.gSlinkeQueue()[1].ID, 2);

  // Then the state, the notifications, and the playlist and its position
  // (a jukebox may link up that runs on from before).
  f.Notify({"startup"});
  EXPECT_FALSE(f.host.load_timeout);
  EXPECT_EQ(f.host.control->calls,
            (std::vector<std::string>{"7 cdj:playlist_stop", "7 cdj:playlist_load[Party]", "7 cdj:getstate",
                                      "6 cdj|notify_playing_item[on]", "6 cdj|notify_playing_timecode[on]",
                                      "7 cdj:playlist_getfilename", "7 cdj:playlist_size"}));
  EXPECT_TRUE(f.link.gSlinkeQueue().empty());

  // A second start of the jukebox program queues and sends only the new commands.
  f.host.ClearRecords();
  f.host.load_timeout = true;
  f.link.SlinkeSendEx("cdj:playlist_play");
  f.link.LoadTimeoutFired();
  EXPECT_FALSE(f.host.load_timeout);
  EXPECT_EQ(f.host.Sent(), std::vector<std::string>{"cdj:playlist_play"});
  f.host.load_timeout = true;
  f.link.SlinkeSendEx("cdj:playlist_stop");
  EXPECT_EQ(f.link.gSlinkeQueue().front().ID, 4);  // the sequence goes on until the next set-up
}

// A control made anew (its program restarted) while the jukebox program runs
// on: until the jukebox links up with it again, a command it cannot deliver
// waits in the queue with those after it, and goes out, in order, when the
// jukebox's "startup" comes (or the start-up time is over).
TEST(JukeboxQueue, ACommandNoJukeboxTookWaitsForTheJukeboxToLinkUp) {
  LinkFixture f;
  f.host.control->send_result = 0;
  EXPECT_EQ(f.link.SlinkeSendEx("cdj:playlist_load[Jazz]"), 0);
  EXPECT_TRUE(f.host.load_timeout);
  EXPECT_EQ(f.link.SlinkeSendEx("cdj:playlist_play"), 0);
  ASSERT_EQ(f.link.gSlinkeQueue().size(), 2u);
  EXPECT_EQ(f.link.gSlinkeQueue()[0].Data, "cdj:playlist_load[Jazz]");

  f.host.control->send_result = 1;
  f.host.ClearRecords();
  f.Notify({"startup"});
  EXPECT_FALSE(f.host.load_timeout);
  EXPECT_EQ(f.host.Sent(), (std::vector<std::string>{"cdj:playlist_load[Jazz]", "cdj:playlist_play", "cdj:getstate",
                                                     "cdj:playlist_getfilename", "cdj:playlist_size"}));
  EXPECT_TRUE(f.link.gSlinkeQueue().empty());

  // No jukebox within the start-up time: the queue goes out once (and is
  // dropped by the control), then commands are sent as they come.
  f.host.control->send_result = 0;
  f.link.SlinkeSendEx("cdj:playlist_stop");
  f.host.ClearRecords();
  f.link.LoadTimeoutFired();
  EXPECT_EQ(f.host.Sent(), std::vector<std::string>{"cdj:playlist_stop"});
  EXPECT_TRUE(f.link.gSlinkeQueue().empty());
  f.host.control->send_result = 1;
  EXPECT_EQ(f.link.SlinkeSendEx("cdj:getstate"), 1);
  EXPECT_FALSE(f.host.load_timeout);
}

TEST(JukeboxQueue, ACommandHoldingAControlCharacterIsNeitherSentNorQueued) {
  LinkFixture f;
  EXPECT_EQ(f.link.SlinkeSendEx("cdj:search[a\nb]"), 0);
  f.host.load_timeout = true;
  EXPECT_EQ(f.link.SlinkeSendEx("cdj:search[a\tb]"), 0);
  EXPECT_TRUE(f.host.Sent().empty());
  EXPECT_TRUE(f.link.gSlinkeQueue().empty());
  EXPECT_EQ(StartingWith(f.host.log, "SlinkeSendEx").size(), 2u);
  // A send that no jukebox took answers 0.
  f.host.load_timeout = false;
  f.host.control->send_result = 0;
  EXPECT_EQ(f.link.SlinkeSendEx("cdj:getstate"), 0);
}

constexpr const char* kPlaying =
    R"(playing["Gold","Abba","Dancing [Live] Queen","3:45","/music/Abba/Dancing Queen.mp3","GOLD0001","1"])";

TEST(JukeboxNotifications, ATrackIsAnnouncedOnceAtItsFirstTimeReportOfThreeSeconds) {
  LinkFixture f;
  f.link.State().voice = true;
  f.Notify({"time[0:05]", kPlaying});  // a time report before the first track changes nothing
  EXPECT_EQ(f.host.Sent(), (std::vector<std::string>{"cdj:playlist_getfilename", "cdj:playlist_size"}));
  EXPECT_EQ(f.link.State().title, "Dancing Live Queen");  // brackets of the value go
  // The track shows at once (a pause may hold the announcement back): its
  // caption, cover, track fields from the explode device's unit on, and the
  // current-track record at 0:00.
  EXPECT_EQ(f.link.State().caption, "Abba - Dancing Live Queen");
  EXPECT_EQ(f.link.State().records.cover_name, "DancingQueen.mp3");
  EXPECT_EQ(f.host.WritesTo("z10"), std::vector<std::string>{"Gold"});
  EXPECT_EQ(f.host.WritesTo("z16"), std::vector<std::string>{"1"});
  ASSERT_EQ(f.host.WritesTo("z9").size(), 1u);
  EXPECT_NE(f.host.WritesTo("z9").back().find("<BB>3:45<BB>0:00<BB>"), std::string::npos);
  f.Notify({"time[0:02]"});
  EXPECT_TRUE(f.host.spoken.empty());
  EXPECT_TRUE(f.host.WritesTo("z18").empty());
  EXPECT_EQ(f.host.WritesTo("z9").size(), 1u);

  f.Notify({"time[0:03]"});
  EXPECT_EQ(f.host.spoken, std::vector<std::string>{"Now Playing. Dancing Live Queen. by Abba. on Gold."});
  EXPECT_EQ(f.host.WritesTo("z18"), std::vector<std::string>{"<pre>lyrics of GOLD0001 1</pre>"});
  EXPECT_EQ(f.host.WritesTo("z10"), (std::vector<std::string>{"Gold", "Gold"}));
  // Expanded at the announcement, then again with the time value.
  const std::string record =
      "<BB>GOLD0001<BB>1<BB><meta http-equiv='refresh' content='227'><BB>Abba<BB>Gold<BB>"
      "Dancing Live Queen<BB>3:45<BB>0:03<BB>notfnd.jpg<BR>";
  ASSERT_EQ(f.host.WritesTo("z9").size(), 3u);
  EXPECT_EQ(f.host.WritesTo("z9").back(), record);
  EXPECT_EQ(f.link.State().records.current_text, record);

  f.Notify({"time[0:04]", "time[1:00]"});
  EXPECT_EQ(f.host.spoken.size(), 1u);  // once per track
  EXPECT_EQ(f.host.WritesTo("z9").size(), 5u);

  // A first report of 1:00 announces too; with voice off nothing is spoken.
  f.link.State().voice = false;
  f.Notify({kPlaying, "time[1:00]"});
  EXPECT_EQ(f.host.spoken.size(), 1u);
  EXPECT_TRUE(f.link.State().announced);
}

TEST(JukeboxNotifications, TheCoverIsTheTrackFileWhenItsCleanedNameExistsAmongTheCovers) {
  kvo::test::TempFolder folder("covers");
  kvo::test::WriteFile(folder.Path() / "html" / "covers" / "DancingQueen.mp3", "");
  LinkFixture f;
  f.host.settings.gHomeseerComputer = folder.Path().native();
  f.Notify({kPlaying, "time[0:03]"});
  EXPECT_EQ(f.link.State().cover, "Dancing Queen.mp3");
}

TEST(JukeboxNotifications, WithoutRoleDevicesTheStateIsStillKept) {
  LinkFixture f;
  f.host.settings.gPopulateTTFDevices = false;
  f.Notify({kPlaying, "time[0:03]", "state[playing]", "using_player[Den]", "playlist_size[0,1000]"});
  EXPECT_TRUE(f.host.writes.empty());
  EXPECT_FALSE(f.link.State().records.current_text.empty());
  EXPECT_EQ(f.link.State().records.status_text, "playing");
}

TEST(JukeboxNotifications, StatusWordsOfStateTransportAndShutdown) {
  struct Case {
    const char* notification;
    const char* status;
  };
  for (const Case& c : {Case{"state[playing]", "playing"}, Case{"playlist_play", "playing"},
                        Case{"playlist_pause", "paused"}, Case{"playlist_stop", "stopped"},
                        Case{"shutdown", "sleeping"}, Case{"playlist_playing", ""}}) {
    LinkFixture f;
    f.link.State().records.current_text = "x";
    f.Notify({c.notification});
    EXPECT_EQ(f.link.State().records.status_text, c.status) << c.notification;
    if (*c.status != '\0') {
      EXPECT_EQ(f.host.WritesTo("z63"), std::vector<std::string>{c.status}) << c.notification;
    }
  }
  LinkFixture stop;
  stop.link.State().records.current_text = "x";
  stop.Notify({"playlist_stop"});
  EXPECT_EQ(stop.link.State().records.current_text, "");
  EXPECT_EQ(stop.host.WritesTo("z9"), std::vector<std::string>{""});
  EXPECT_EQ(stop.host.Sent(), (std::vector<std::string>{"cdj:playlist_getfilename", "cdj:playlist_size"}));

  LinkFixture player;
  player.Notify({"using_player[Den]"});
  EXPECT_EQ(player.host.WritesTo("z61"), std::vector<std::string>{"Using Player : Den"});
}

// A jukebox that links up may run on from before this link (this program,
// or the server it runs in, restarted): its playlist and position are asked
// at once; a track it is paused in is asked for once it plays on.
TEST(JukeboxLinkUp, APausedJukeboxIsAskedForItsTrackOnceItPlaysOn) {
  LinkFixture f;
  f.Notify({"startup"});
  EXPECT_EQ(f.host.control->calls,
            (std::vector<std::string>{"7 cdj:getstate", "6 cdj|notify_playing_item[on]", "6 cdj|notify_playing_timecode[on]",
                                      "7 cdj:playlist_getfilename", "7 cdj:playlist_size"}));
  EXPECT_FALSE(f.link.State().current_reported);
  EXPECT_FALSE(f.link.State().playlist_reported);
  f.Notify({"state[paused]", "playlist_size[1,1000]", R"(playlist_item["1","Gold","Abba","SOS","3:20","GOLD0001","2","1"])"});
  EXPECT_TRUE(f.link.State().playlist_reported);
  EXPECT_FALSE(f.link.State().current_reported);  // a paused jukebox names no track

  f.host.ClearRecords();
  f.Notify({"playlist_play"});
  EXPECT_EQ(f.host.control->calls, std::vector<std::string>{"6 cdj|notify_playing_item[on]"});
  f.Notify({kPlaying, "time[0:41]"});
  EXPECT_TRUE(f.link.State().current_reported);
  EXPECT_NE(f.link.State().records.current_text, "");
  // Known now: pausing and playing on asks nothing.
  f.host.ClearRecords();
  f.Notify({"playlist_pause", "playlist_play"});
  EXPECT_TRUE(f.host.control->calls.empty());

  // One that links up stopped or asleep (it stopped while unlinked) plays no
  // track: the track it played last is no longer shown.
  for (const char* state : {"state[stopped]", "state[sleeping]"}) {
    f.Notify({"startup"});
    EXPECT_FALSE(f.link.State().current_reported);
    f.link.State().records.current_text = "x";
    f.host.ClearRecords();
    f.Notify({state});
    EXPECT_TRUE(f.link.State().current_reported) << state;
    EXPECT_EQ(f.link.State().records.current_text, "") << state;
    EXPECT_EQ(f.host.WritesTo("z9"), std::vector<std::string>{""}) << state;
  }
}

// The jukebox's link ends: a program that is gone without having said it
// shuts down shows as unloaded, at once or at the poll that finds it gone.
TEST(JukeboxLinkEnd, AJukeboxProgramGoneWithoutShuttingDownShowsUnloaded) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // notifications before the link ends
    bool runs_at_end;                 // its window is still open when the link ends
    std::vector<std::string> after;   // notifications after the link ended
    const char* status;               // once its program is gone
  };
  const Case cases[] = {
      {"killed", {"state[playing]"}, false, {}, "unloaded"},
      {"killed, its window closing after the link", {"state[playing]"}, true, {}, "unloaded"},
      {"exited", {"state[playing]", "shutdown"}, false, {}, "sleeping"},
      {"linked up again", {"state[playing]"}, true, {"startup", "state[paused]"}, "paused"},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    for (const std::string& text : c.before) f.Notify({text});
    f.Notify({kPlaying, "time[0:03]"});
    f.host.program_runs = c.runs_at_end;
    f.host.control->EndLink();
    for (const std::string& text : c.after) f.Notify({text});
    f.host.program_runs = false;
    f.link.NoteWhetherGone();  // as the poll does
    EXPECT_EQ(f.link.State().records.status_text, c.status) << c.name;
    if (std::string_view(c.status) == "unloaded") {
      EXPECT_EQ(f.host.WritesTo("z63").back(), "unloaded") << c.name;
      EXPECT_EQ(f.link.State().records.current_text, "") << c.name;
      EXPECT_EQ(f.host.WritesTo("z9").back(), "") << c.name;
      EXPECT_EQ(f.host.log, std::vector<std::string>{"The jukebox program ended without shutting down"}) << c.name;
    } else {
      EXPECT_TRUE(f.host.log.empty()) << c.name;
    }
  }
}

TEST(JukeboxNotifications, ThePlaylistIsReadItemByItemAndItsNeighboursFollowThePointer) {
  LinkFixture f;
  f.Notify({"playlist_filename[/pla/Party.pla]", "playlist_size[2,1000]"});
  EXPECT_EQ(f.host.Sent(), (std::vector<std::string>{"cdj:playlist_getitem[1]", "cdj:playlist_getitem[2]",
                                                     "cdj:playlist_getpointer[cur]"}));
  EXPECT_EQ(f.host.WritesTo("z60"), std::vector<std::string>{""});
  f.host.ClearRecords();
  f.Notify({R"(playlist_item["1","Gold","Abba","SOS","0:03","GOLD0001","2","1"])",
            R"(playlist_item["2","Jazz, Live","Queen","Jazz, Live","","JAZZ0001","0","0"])"});
  EXPECT_EQ(f.host.Sent(), std::vector<std::string>{"cdj:playlist_getpointer[cur]"});
  const std::optional<PlaylistRecord> record = ParsePlaylist(FromTemplateForm(f.link.State().records.playlist_text));
  ASSERT_TRUE(record);
  EXPECT_EQ(FromTemplateForm(f.host.WritesTo("z60").back()), FromTemplateForm(f.link.State().records.playlist_text));
  EXPECT_EQ(Split(FromTemplateForm(f.link.State().records.playlist_text), std::string_view("\0", 1)),
            (std::vector<std::string>{"", "Start of Playlist", "/pla/Party.pla", "Party.pla", "0", "", "", "", "", "",
                                      "", "", "", "false", "1", "Abba", "Gold", "SOS", "true", "2", "Queen",
                                      "Jazz, Live", "Jazz, Live", "End of Playlist"}));

  f.Notify({"playlist_pointer[1]"});
  EXPECT_EQ(f.link.State().records.playlist_pointer, 1);
  EXPECT_EQ(f.link.State().previous.position, "0");
  EXPECT_EQ(f.link.State().previous.title, "Start of Playlist");
  EXPECT_EQ(f.link.State().next.position, "2");
  EXPECT_EQ(f.link.State().next.artist, "Queen");
  f.Notify({"playlist_pointer[2]"});
  EXPECT_EQ(f.link.State().previous.title, "SOS");
  EXPECT_EQ(f.link.State().next.position, "2");
  EXPECT_EQ(f.link.State().next.album, "End of Playlist");
}

TEST(JukeboxNotifications, PlaylistSizesAreCutTo1000AndAnEmptyPlaylistAsksOnlyForThePointer) {
  LinkFixture empty;
  empty.link.State().records.playlist_text = "old";
  empty.Notify({"playlist_size[0,1000]"});
  EXPECT_EQ(empty.link.State().records.playlist_text, "");
  EXPECT_EQ(empty.host.Sent(), std::vector<std::string>{"cdj:playlist_getpointer[cur]"});

  LinkFixture big;
  big.Notify({"playlist_size[1500,1000]"});
  const std::vector<std::string> sent = big.host.Sent();
  ASSERT_EQ(sent.size(), 1001u);
  EXPECT_EQ(sent[999], "cdj:playlist_getitem[1000]");
  EXPECT_EQ(big.link.State().playlist_size, 1000);
}

TEST(JukeboxNotifications, TheSearchListIsReadAndShown) {
  LinkFixture f;
  f.Notify({"searchlist_size[0,1000]"});
  EXPECT_EQ(f.host.WritesTo("z59"), std::vector<std::string>{"Searchlist empty"});
  f.host.ClearRecords();
  f.Notify({"searchlist_size[1,1000]"});
  EXPECT_EQ(f.host.Sent(), std::vector<std::string>{"cdj:searchlist_getitem[1]"});
  f.Notify({R"(searchlist_item["1","Gold","Abba","SOS","0:03","/m/SOS.mp3","GOLD0001","2"])"});
  EXPECT_EQ(FromTemplateForm(f.host.WritesTo("z59").back()),
            FromTemplateForm("<BB>Start of Searchlist<BB>GOLD0001<BB>2<BB>Abba<BB>Gold<BB>SOS<BB>End of Searchlist"));
}

TEST(JukeboxNotifications, NotificationsThatCannotBeTakenApartAreLoggedAndChangeNothing) {
  LinkFixture f;
  f.Notify({"playlist_size[2,1000]", R"(playlist_item["1","A","B","C","","","","0"])", "playlist_pointer[1]",
            "state[playing]", kPlaying});
  const CDJRecords before = f.link.State().records;
  const std::string title = f.link.State().title;
  f.host.ClearRecords();
  for (const char* bad : {"state", "playing", "playlist_size[12]", "playlist_size[x,1]", "playlist_pointer[x]",
                          "playlist_pointer[1002]", R"(playlist_item["1001","A"])", R"(playlist_item["x","A"])",
                          R"(playlist_item["1e999","A"])", "searchlist_size[5]", R"(searchlist_item["-1","A"])",
                          R"(searchlist_item["-1e999","A"])", "playlist_filename"}) {
    const std::size_t logged = f.host.log.size();
    f.Notify({bad});
    ASSERT_EQ(f.host.log.size(), logged + 1) << bad;
    EXPECT_EQ(f.host.log.back().rfind("SlinkeEvent  | ", 0), 0u) << bad;
  }
  EXPECT_TRUE(f.host.Sent().empty());
  EXPECT_EQ(f.link.State().records.status_text, before.status_text);
  EXPECT_EQ(f.link.State().records.playlist_pointer, before.playlist_pointer);
  EXPECT_EQ(f.link.State().records.playlist_text, before.playlist_text);
  EXPECT_EQ(f.link.State().title, title);
  // Unknown notifications are ignored without a log line; the state stays usable.
  f.Notify({"volume[3]", "state[paused]"});
  EXPECT_EQ(f.link.State().records.status_text, "paused");
}

}  // namespace
}  // namespace kvo::cdj
