// The CDJ player: its members as jukebox commands, remote forwarding, and
// the poll onto the slot's devices.

#include <gtest/gtest.h>

#include "common/text.h"
#include "common/vb_error.h"
#include "fake_jukebox_host.h"
#include "players/cdj/cdj_player.h"
#include "players/player_members.h"
#include "players/player_registry.h"
#include "players/player_services.h"
#include "players/remote_forwarder.h"

namespace kvo {
namespace {

// Stands in for the connection to a remote server: it accepts whatever it is given and keeps it as
// text. Commands and payloads land in the same list, in the order they came.
class RecordingRemoteLink final : public RemoteLink {
 public:
  std::vector<std::string> frames;  // "slot:payload", the field separator shown as "|"
  bool RemoteCommand(std::int16_t slot, const std::string& text) override { return Record(slot, text); }
  bool RemoteSend(std::int16_t slot, const std::string& payload) override { return Record(slot, payload); }
  void RemoteConnect(std::int16_t) override {}
  // A constant count, so the link never looks as if it had come up again.
  std::uint32_t LinkUps(std::int16_t) const override { return 1; }

 private:
  bool Record(std::int16_t slot, std::string text) {
    // Makes the unprintable separator readable: slot 3 sending PlayPlaylistItem with argument 7 is
    // kept as "3:PlayPlaylistItem|7".
    std::replace(text.begin(), text.end(), '\x04', '|');
    frames.push_back(std::to_string(slot) + ":" + text);
    return true;
  }
};

// The host side for both kinds of slot: it offers a fake jukebox for local commands and a
// recording link for forwarded ones, and notes the programs it was asked to start without starting
// any.
class JukeboxProgram final : public StandalonePlayerHost {
 public:
  // Only the address is taken, before any services are handed out from JukeboxServices.
  JukeboxProgram() { remote = &link; }
  bool StartSlotProgram(std::int16_t slot, const std::string& program, const std::vector<std::string>&) override {
    // The jukebox is started under a program number of its own, not under the slot of the player
    // that asked for it.
    EXPECT_EQ(slot, kJukeboxProgram);
    started.push_back(program);
    return true;
  }
  PlayerServices JukeboxServices() {
    PlayerServices services = Services();
    services.jukebox = &jukebox.link;
    return services;
  }

  cdj::test::LinkFixture jukebox;
  RecordingRemoteLink link;
  std::vector<std::string> started;
};

// A CDJ of slot `slot` made as the slot table makes it: a remote slot has the
// forwarder in front.
struct Fixture {
  JukeboxProgram program;
  // Follows `program`, whose services it is made from.
  std::shared_ptr<CDJ> own = std::make_shared<CDJ>(program.JukeboxServices());
  std::unique_ptr<RemoteForwarder> forwarder;
  Player& cdj;

  // Binds the reference through Make, which uses `own` and may fill `forwarder`. Both are declared
  // before `cdj` and so already initialised; were `forwarder` declared after it, its own
  // initialisation would come after Make had used it.
  explicit Fixture(bool remote = false, std::int16_t slot = 0) : cdj(Make(remote)) {
    // Set on the CDJ itself, not through `cdj`, so it does not pass through the forwarder of a
    // remote slot.
    own->SetExecutableFile("/opt/cdj/cdj.exe");
    cdj.SetIndex(slot);
  }
  Player& Make(bool remote) {
    if (!remote) return *own;
    // The last argument is the player kind's list of members that are not forwarded.
    forwarder = std::make_unique<RemoteForwarder>(own, program.JukeboxServices(), KindOf(PlayerType::CDJ).not_forwarded);
    return *forwarder;
  }
  std::vector<std::string> Sent() const { return program.jukebox.host.Sent(); }
};

// Runs every row twice, on a local and on a remote slot. Locally the member becomes jukebox
// commands and no frame; remotely it becomes one frame with the member's name and its arguments,
// and the jukebox hears nothing. A row with a null `remote` expects no frame either, as for
// SetSpeaker.
TEST(CDJPlayer, MembersSendTheirJukeboxCommandsOrGoToTheRemoteServerByName) {
  // The two queries that follow most commands that change the playlist or the position in it.
  const std::string size = "cdj:playlist_size";
  const std::string pointer = "cdj:playlist_getpointer[cur]";
  struct Case {
    const char* member;
    std::vector<Variant> arguments;
    std::vector<std::string> local;
    const char* remote;
  };
  // The order of the commands counts. Search stops play and sets the search mode before it
  // searches, and starts play last. The name given to SavePlaylist appears in the remote frame but
  // not in the local command.
  const std::vector<Case> cases = {
      {"PlayPlaylistItem", {Variant("7")}, {"cdj:playlist_pointer[7]", size, pointer}, "PlayPlaylistItem|7"},
      {"PlayPlaylist", {}, {"cdj:playlist_play", size, pointer}, "PlayPlaylist"},
      {"ExplodeAlbum", {}, {"cdj:playlist_explode[cur]", size, pointer}, "ExplodeAlbum"},
      {"CondenseAlbum", {}, {"cdj:playlist_condense[cur]", size, pointer}, "CondenseAlbum"},
      {"PreviewPlaylist", {}, {"cdj:playlist_preview[toggle]"}, "PreviewPlaylist"},
      {"LoopPlaylist", {}, {"cdj:playlist_loop[toggle]"}, "LoopPlaylist"},
      {"PrevTrack", {}, {"cdj:playlist_prev", size, pointer}, "PrevTrack"},
      {"NextTrack", {}, {"cdj:playlist_next", size, pointer}, "NextTrack"},
      {"AlternateChanger", {}, {"cdj:playlist_alternate", size, pointer}, "AlternateChanger"},
      {"OptimizeChanger", {}, {"cdj:playlist_optimize", size, pointer}, "OptimizeChanger"},
      {"ShufflePlaylist", {}, {"cdj:playlist_shuffle", size, pointer}, "ShufflePlaylist"},
      {"AwakenPlayer", {}, {"cdj:awaken"}, "AwakenPlayer"},
      {"SleepPlayer", {}, {"cdj:sleep", "cdj:getstate"}, "SleepPlayer"},
      {"PlayPlayer", {}, {"cdj:playlist_play"}, "PlayPlayer"},
      {"PausePlayer", {}, {"cdj:playlist_pause"}, "PausePlayer"},
      {"StopPlayer", {}, {"cdj:playlist_stop"}, "StopPlayer"},
      {"PlayerMode", {}, {"cdj:playlist_mode[random]"}, "PlayerMode"},
      {"PlayerMuteToggle", {}, {"cdj:mute[toggle]"}, "PlayerMuteToggle"},
      {"VolumeUp", {}, {"cdj:vol+"}, "VolumeUp"},
      {"VolumeDown", {}, {"cdj:vol-"}, "VolumeDown"},
      {"SavePlaylist", {Variant("Mine")}, {"cdj:playlist_save"}, "SavePlaylist|Mine"},
      {"ClearPlaylist", {}, {"cdj:playlist_mode[manual]", "cdj:playlist_clear", size}, "ClearPlaylist"},
      {"PlaylistAddTop", {Variant("GOLD0001,2")}, {"cdj:playlist_insert[top,GOLD0001,2]", size, pointer}, "PlaylistAddTop|GOLD0001,2"},
      {"PlaylistAddBottom", {Variant("f")}, {"cdj:playlist_insert[bottom,f]", size, pointer}, "PlaylistAddBottom|f"},
      {"PlaylistAddNext", {Variant("f")}, {"cdj:playlist_insert[next,f]", size, pointer}, "PlaylistAddNext|f"},
      {"Search",
       {Variant("queen")},
       {"cdj:playlist_stop", "cdj:search_mode[track]", "cdj:search[queen]", "cdj:playlist_clear",
        "cdj:playlist_mode[random]", pointer, "cdj:playlist_play"},
       "Search|queen"},
      {"UnloadPlayer", {}, {"cdj:exit"}, "UnloadPlayer"},
      {"LoadPlayer", {}, {}, "LoadPlayer"},
      {"SetSpeaker", {}, {}, nullptr},
      {"Custom2", {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    // New fixtures for each row, so that a command such as UnloadPlayer leaves no state behind for
    // the next one.
    Fixture local;
    // Drops what was sent while the fixture was being made.
    local.program.jukebox.host.ClearRecords();
    const MemberEntry* entry = FindMember(c.member, MemberCall::Method);
    ASSERT_NE(entry, nullptr) << c.member;
    CallMember(local.cdj, entry->name, entry->call, c.arguments);
    EXPECT_EQ(local.Sent(), c.local) << c.member;
    EXPECT_TRUE(local.program.link.frames.empty()) << c.member;

    // Slot 3 rather than 0, so that the frame's prefix proves the slot number is passed on.
    Fixture remote(true, 3);
    remote.program.jukebox.host.ClearRecords();
    CallMember(remote.cdj, entry->name, entry->call, c.arguments);
    EXPECT_TRUE(remote.Sent().empty()) << c.member;
    EXPECT_EQ(remote.program.link.frames,
              c.remote ? std::vector<std::string>{"3:" + std::string(c.remote)} : std::vector<std::string>{})
        << c.member;
  }
}

// The jukebox is not up when the playlist is loaded: the player starts its program and holds the
// commands back.
TEST(CDJPlayer, LoadPlaylistStartsTheJukeboxAndQueuesItsCommandsUntilStartup) {
  Fixture f;
  f.program.jukebox.host.ClearRecords();
  f.cdj.LoadPlaylist("Party.pla");
  EXPECT_EQ(f.program.started, std::vector<std::string>{"/opt/cdj/cdj.exe"});
  EXPECT_TRUE(f.program.jukebox.host.load_timeout);
  // Nothing may go out before the jukebox has reported its startup.
  EXPECT_TRUE(f.Sent().empty());
  f.program.jukebox.Notify({"startup"});
  // The held commands come first, in the order stop, clear, load; the queries for state, file name
  // and size follow them.
  EXPECT_EQ(f.Sent(), (std::vector<std::string>{"cdj:playlist_stop", "cdj:playlist_clear", "cdj:playlist_load[Party.pla]",
                                                "cdj:getstate", "cdj:playlist_getfilename", "cdj:playlist_size"}));
  // A name that could leave the playlist folder is refused.
  for (const char* name : {"../x.pla", "a/b.pla", ""}) {
    EXPECT_THROW(f.cdj.LoadPlaylist(name), VbError) << name;
  }
}

// A local player reads the jukebox state at each call, while a remote one answers from what was
// last set on it.
TEST(CDJPlayer, StatusMembersAnswerFromTheJukeboxStateOrTheRemoteCopies) {
  Fixture local;
  // Nine NULs are the separators of a record whose ten fields are all empty.
  EXPECT_EQ(local.cdj.GetCurrentStatus(), Variant(std::string(9, '\0')));
  local.program.jukebox.Notify({"state[playing]", "playlist_pointer[0]"});
  EXPECT_EQ(local.cdj.GetPlayerStatus(), "playing");
  local.program.jukebox.link.State().records.current_text = "<BB>A<BR>";
  // The leading marker comes back as a NUL and the trailing one leaves nothing. The length 2 is
  // given because the text begins with a NUL.
  EXPECT_EQ(local.cdj.GetCurrentStatus(), Variant(std::string("\0A", 2)));

  Fixture remote(true);
  // Status, index and cover name, separated by NULs: 6 + 1 + 1 + 1 + 5 = 14 characters. The
  // literal is split because "\0" directly before the 4 would be read as the single octal escape
  // "\04".
  remote.cdj.SetPlayerInfo(std::string(
      "paused\0"
      "4\0c.jpg",
      14));
  EXPECT_EQ(remote.cdj.GetPlayerStatus(), "paused");
  EXPECT_EQ(remote.cdj.PlaylistIndex(), "4");
  EXPECT_EQ(remote.program.jukebox.link.State().records.status_text, "");  // the jukebox state is the local one's
}

// A restarted server's jukebox links up again: until it reports them, the
// server's player answers "same" for its records and no status word, and the
// plug-in's remote player keeps the copies it has.
TEST(CDJPlayer, ARestartedServersJukeboxLeavesThePlugInsCopiesUntilItReports) {
  // The first half shows what the server answers before and after its jukebox reports; the second
  // feeds such answers to a remote player that already holds copies.
  Fixture server;
  server.program.settings.gServerBuild = true;
  server.program.jukebox.Notify({"startup"});
  EXPECT_EQ(server.cdj.GetCurrentStatus(), Variant(std::string("same")));
  EXPECT_EQ(server.cdj.GetPlaylistStatus().ToVariant(), Variant(std::string("same")));
  // An empty status word and index 0: the three characters are NUL, "0", NUL.
  EXPECT_EQ(server.cdj.GetPlayerInfo(), Variant(std::string("\0"
                                                            "0\0",
                                                            3)));
  // A reported size of 0 is a real answer, so the playlist status turns from "same" into an empty
  // record.
  server.program.jukebox.Notify({"state[paused]", "playlist_size[0,1000]"});
  EXPECT_EQ(server.cdj.GetPlaylistStatus().ToVariant(), Variant(std::string(10, '\0')));
  server.program.jukebox.Notify({"playlist_play", R"(playing["Gold","Abba","SOS","3:20","/m/SOS.mp3","GOLD0001","2"])",
                                 "time[0:41]"});
  EXPECT_NE(server.cdj.GetCurrentStatus(), Variant(std::string("same")));

  Fixture remote(true);
  const std::string record =
      Join({"", "GOLD0001", "2", "", "Abba", "Gold", "SOS", "3:20", "0:41", "notfnd.jpg"}, std::string_view("\0", 1));
  // Gives the remote player something to lose: "paused" and index 1, in 6 + 1 + 1 + 1 = 9
  // characters.
  remote.cdj.SetPlayerInfo(std::string(
      "paused\0"
      "1\0",
      9));
  remote.cdj.SetCurrentStatus(record);
  // The restarted server's answer. Its empty status word must leave "paused" in place, and its 0
  // must not replace the index 1.
  remote.cdj.SetPlayerInfo(std::string(
      "\0"
      "0\0",
      3));
  remote.cdj.SetCurrentStatus("same");
  EXPECT_EQ(remote.cdj.GetPlayerStatus(), "paused");
  EXPECT_EQ(remote.cdj.PlaylistIndex(), "1");
  EXPECT_EQ(remote.cdj.GetCurrentStatus(), Variant(record));
}

// Each GetPlayerInfo call is one poll, which compares the jukebox state with that of the poll
// before and writes to the devices only where it differs.
TEST(CDJPlayer, ThePollSwitchesTheSlotsDevicesOnChanges) {
  Fixture f;
  f.cdj.SetIndex(1);  // units 5 and 6
  cdj::test::FakeJukeboxHost& host = f.program.jukebox.host;
  cdj::CDJState& state = f.program.jukebox.link.State();
  // The first poll takes in the starting state; what it writes is cleared away, so that the next
  // one has nothing to report.
  f.cdj.GetPlayerInfo();
  host.writes.clear();
  f.cdj.GetPlayerInfo();  // nothing changed: nothing written
  EXPECT_TRUE(host.writes.empty());

  state.records.status_text = "playing";
  EXPECT_EQ(f.cdj.GetPlayerInfo(), Variant(std::string("playing\0"
                                                       "0\0",
                                                       10)));
  EXPECT_EQ(host.WritesTo("Q5"), std::vector<std::string>{"playing"});
  // Q1 receives the same text as the slot's own device Q5, and further down Q2 the same as Q6.
  EXPECT_EQ(host.WritesTo("Q1"), std::vector<std::string>{"playing"});
  EXPECT_EQ(host.status["Q5"], 2);
  f.cdj.GetPlayerInfo();
  EXPECT_EQ(host.status["Q5"], 3);  // on for one poll

  // A new track without a cover: a splash image, no image tag.
  state.caption = "Abba - SOS";
  // The moved pointer marks a new track, and its caption goes to the second device.
  state.records.playlist_pointer = 2;
  f.cdj.GetPlayerInfo();
  EXPECT_EQ(host.WritesTo("Q6"), std::vector<std::string>{"Abba - SOS"});
  EXPECT_EQ(host.WritesTo("Q2"), std::vector<std::string>{"Abba - SOS"});
  // A cover is recorded as the image path and the caption with a bar between them.
  EXPECT_EQ(host.covers.back(), "/hs/html/splash/s1.jpg|Abba - SOS");
  EXPECT_EQ(host.status["Q6"], 2);
  f.cdj.GetPlayerInfo();
  EXPECT_EQ(host.status["Q6"], 3);
  // With a cover name: the small image in front of the caption.
  state.records.cover_name = "SOS.mp3";
  state.records.playlist_pointer = 3;
  f.cdj.GetPlayerInfo();
  EXPECT_EQ(host.WritesTo("Q6").back(), "<img src='/covers/SOS.mp3' height='16' width='16'>Abba - SOS");
  EXPECT_EQ(host.covers.back(), "/hs/html/covers/SOS.mp3|Abba - SOS");
}

// Counts track changes, not polls: with a count of 2, the pointer's move to 1 leaves one to go,
// the unchanged poll takes nothing, and the move to 2 sends the pause.
TEST(CDJPlayer, StopCountPausesTheJukeboxAtTheNthTrackChange) {
  Fixture f;
  cdj::CDJState& state = f.program.jukebox.link.State();
  f.cdj.SetStopCount(2);
  // Takes in the starting pointer without using up any of the count.
  f.cdj.GetPlayerInfo();
  f.program.jukebox.host.ClearRecords();
  state.records.playlist_pointer = 1;
  f.cdj.GetPlayerInfo();
  EXPECT_TRUE(f.Sent().empty());
  f.cdj.GetPlayerInfo();  // no change: no count
  state.records.playlist_pointer = 2;
  f.cdj.GetPlayerInfo();
  EXPECT_EQ(f.Sent(), std::vector<std::string>{"cdj:playlist_pause"});
  // The count is used up, so it has to be set again for another stop.
  EXPECT_EQ(f.cdj.StopCount(), 0);
}

}  // namespace
}  // namespace kvo
