// A local slot's comeback: what it keeps of what the slot was given, and how
// the slot's next player brings it back, with one line each way.

#include "players/slot_comeback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/playlist_file.h"
#include "common/vb_error.h"
#include "players/player_members.h"
#include "players/player_registry.h"
#include "players/remote_forwarder.h"
#include "players/slot_door.h"
#include "players/status_records.h"
#include "players/tracked_playlist.h"
#include "recording_link.h"
#include "remote_protocol/members.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

class LoggingHost final : public StandalonePlayerHost {
 public:
  void WriteLog(std::string_view, std::string_view message) override { log.emplace_back(message); }
  bool OfferToScript(std::string_view hook, std::string_view argument) override {
    std::string shown(argument);
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    hooks.push_back(std::string(hook) + " " + shown);
    return true;
  }
  void PublishNoPlaylist(std::int16_t slot) override { no_playlist.push_back(slot); }
  std::vector<std::string> log;
  std::vector<std::string> hooks;
  // The slots no playlist device was to name.
  std::vector<std::int16_t> no_playlist;
};

// The house's record, in memory.
class Record final : public KeptSlots {
 public:
  std::optional<SlotResume::Kept> Recall(std::int16_t slot, const KeptOwner& owner) override {
    const auto found = entries.find(slot);
    if (found == entries.end() || found->second.first != owner.program) return std::nullopt;
    return found->second.second;
  }
  void Keep(std::int16_t slot, const KeptOwner& owner, const std::optional<SlotResume::Kept>& kept) override {
    if (kept) {
      entries[slot] = {owner.program, *kept};
    } else {
      entries.erase(slot);
    }
  }
  std::map<std::int16_t, std::pair<std::string, SlotResume::Kept>> entries;
};

// A kind's player whose program plays what it is told: a load plays its
// first item, each member reached is recorded, and so is what each poll
// reports.
class Program final : public BasicPlayer {
 public:
  explicit Program(std::string executable = "/bin/sh") : BasicPlayer(PlayerType::Winamp, ".m3u") {
    SetIndex(3);
    SetName("Winamp 1");
    SetExecutableFile(std::move(executable));
  }
  Variant GetPlayerInfo() override {
    polled.push_back(status);
    return Variant(BuildPlayerInfo({status, std::to_string(position), "200"}));
  }
  PlaylistStatus GetPlaylistStatus() override {
    PlaylistRecord record;
    for (int item = 1; item <= items; ++item) record.items.push_back({"false", std::to_string(item), "A", "B", "T"});
    return PlaylistStatus(BuildPlaylist(record));
  }
  void LoadPlaylist(const std::string& name) override {
    reached.push_back("LoadPlaylist " + name);
    if (fails) throw VbError(kErrFileNotFound, "its program cannot load " + name);
    Is(kStatusPlaying, 0);
  }
  // A load handed the file its caller read: recorded as a load.
  void LoadFoundPlaylist(const PlaylistFound& found) override {
    loaded_file = found.file;
    LoadPlaylist(found.file_name);
  }
  void PlayPlaylistItem(std::int16_t item) override {
    reached.push_back("PlayPlaylistItem " + std::to_string(item));
    Is(kStatusPlaying, item - 1);
  }
  void PausePlayer() override {
    reached.push_back("PausePlayer");
    Is(kStatusPaused, position);
  }
  void StopPlayer() override {
    reached.push_back("StopPlayer");
    Is(kStatusStopped, position);
  }
  void PlayPlayer() override { reached.push_back("PlayPlayer"); }
  void VolumeUp() override { reached.push_back("VolumeUp"); }
  void RemotePlaylistLoaded(const std::string& name) override {
    reached.push_back("named " + name);
    if (on_when_named) Is(on_when_named->first, on_when_named->second);
  }
  void RemotePlaylistGone() override { reached.push_back("forgotten"); }
  // What a remote slot's server answers (a forwarder in front of it): not shown.
  void SetPlayerInfo(const std::string&) override {}
  // A load still under way holds the caller's effects until it came.
  void AfterLoad(std::function<void()> then) override {
    if (!load_under_way) return then();
    after_load.push_back(std::move(then));
  }
  bool MayStillSay() override { return may_still_say; }
  void Is(std::string_view now, int at) {
    if (deaf) return;
    status = now;
    position = at;
  }

  std::string status{kStatusUnloaded};
  int position = -1;
  int items = 3;
  bool fails = false;
  bool deaf = false;  // a program that never plays
  bool may_still_say = true;
  bool load_under_way = false;
  std::vector<std::string> polled;
  // What it plays on, known once it is told its playlist (a browser's page).
  std::optional<std::pair<std::string_view, int>> on_when_named;
  std::vector<std::string> reached;
  std::shared_ptr<PlaylistFile> loaded_file;
  std::vector<std::function<void()>> after_load;

 protected:
  bool StartsItsProgram() const override { return true; }
};

class SlotComebackTest : public ::testing::Test {
 protected:
  SlotComebackTest() {
    host_.settings.PlaylistPath2 = folder_.Path().native() + "/";
    WriteParty();
  }
  // Party's three tracks, and Party.
  void WriteParty() {
    for (const char* track : {"a.mp3", "b.mp3", "c.mp3"}) test::WriteFile(folder_.Path() / "m" / track, "ID3");
    test::WriteFile(folder_.Path() / "Party.m3u", "#EXTM3U\nm/a.mp3\n" + (folder_.Path() / "m" / "b.mp3").native() + "\nm/c.mp3\n");
  }
  PlayerServices Services() {
    PlayerServices services = host_.Services();
    services.kept_slots = &record_;
    return services;
  }
  void Kept(std::string playlist, int position, std::string status, const std::string& program = "/bin/sh") {
    record_.entries[3] = {program, {std::move(playlist), position, std::move(status)}};
  }
  // Polls until nothing more is to happen: as many polls as a comeback waits, and one.
  static void Poll(Player& slot, int polls = SlotResume::kAnswersToWait * 2 + 1) {
    for (int poll = 0; poll < polls; ++poll) slot.GetPlayerInfo();
  }

  test::TempFolder folder_{"slot-comeback"};
  LoggingHost host_;
  Record record_;
};

// Each way a slot comes back after the program's restart, or not, says so in
// exactly one line, gives its player what it needs and nothing more, in one
// step (no poll finds it playing when it was kept paused or stopped), and
// leaves the record as the slot now stands.
TEST_F(SlotComebackTest, EachComebackSaysOneLine) {
  const std::string gone = "the playlist file " + (folder_.Path() / "Party.m3u").string() + " is missing; nothing was loaded";
  const std::string nothing =
      "the playlist file " + (folder_.Path() / "Party.m3u").string() + " holds nothing to play; nothing was loaded";
  const struct {
    const char* name;
    const char* kept_status;
    int kept_position;
    std::function<void(Program&)> before;  // how the program stands at the start
    std::vector<std::string> reached;
    std::string line;
    std::optional<SlotResume::Kept> record;
  } cases[] = {
      {"paused on item 2, program gone", "paused", 1, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 2", "PausePlayer"}, "Winamp 1: back at item 2 of Party.m3u, paused", SlotResume::Kept{"Party.m3u", 1, "paused", 1}},
      {"playing item 3", "playing", 2, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 3"}, "Winamp 1: back at item 3 of Party.m3u, playing", SlotResume::Kept{"Party.m3u", 2, "playing", 1}},
      {"stopped on item 1", "stopped", 0, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "StopPlayer"}, "Winamp 1: back at item 1 of Party.m3u, stopped", SlotResume::Kept{"Party.m3u", 0, "stopped", 1}},
      {"stopped on item 3", "stopped", 2, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 3", "StopPlayer"}, "Winamp 1: back at item 3 of Party.m3u, stopped", SlotResume::Kept{"Party.m3u", 2, "stopped", 1}},
      {"its program played on", "paused", 1, [](Program& p) { p.Is(kStatusPaused, 1); }, {"named Party.m3u"}, "Winamp 1: back at item 2 of Party.m3u, paused (its program played on)", SlotResume::Kept{"Party.m3u", 1, "paused", 1}},
      {"a page that played on, unknown to its player until named", "playing", 1, [](Program& p) { p.on_when_named = {kStatusPlaying, 2}; }, {"named Party.m3u"}, "Winamp 1: back at item 3 of Party.m3u, playing (its program played on)", SlotResume::Kept{"Party.m3u", 2, "playing", 1}},
      {"a program that says nothing at first", "paused", 1, [](Program& p) { p.status.clear(); }, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 2", "PausePlayer"}, "Winamp 1: back at item 2 of Party.m3u, paused", SlotResume::Kept{"Party.m3u", 1, "paused", 1}},
      {"an item past the end, paused", "paused", 998, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 1", "PausePlayer"}, "Winamp 1: back at item 1 of Party.m3u, paused (its kept item 999 lay past the playlist's end)", SlotResume::Kept{"Party.m3u", 0, "paused", 1}},
      {"an item past the end, stopped", "stopped", 3, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "StopPlayer"}, "Winamp 1: back at item 1 of Party.m3u, stopped (its kept item 4 lay past the playlist's end)", SlotResume::Kept{"Party.m3u", 0, "stopped", 1}},
      {"the playlist gone", "paused", 1, [this](Program&) { std::filesystem::remove(folder_.Path() / "Party.m3u"); }, {"forgotten"}, "Winamp 1: Party.m3u is not loaded again: " + gone + "; the slot holds nothing loaded", std::nullopt},
      {"its tracks gone (its disk not mounted)", "paused", 1, [this](Program&) { std::filesystem::remove_all(folder_.Path() / "m"); }, {"forgotten"}, "Winamp 1: Party.m3u is not loaded again: " + nothing + "; the slot holds nothing loaded", std::nullopt},
      {"a load that fails", "paused", 1, [](Program& p) { p.fails = true; }, {"named Party.m3u", "LoadPlaylist Party.m3u", "forgotten"}, "Winamp 1: Party.m3u is not loaded again: its program cannot load Party.m3u; the slot holds nothing loaded", std::nullopt},
      {"a program that never plays", "paused", 1, [](Program& p) { p.deaf = true; }, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 2", "PausePlayer"}, "Winamp 1: its program did not play Party.m3u again; the slot shows what it plays", SlotResume::Kept{"Party.m3u", 1, "paused"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.log.clear();
    host_.no_playlist.clear();
    WriteParty();
    Kept("Party.m3u", c.kept_position, c.kept_status);
    auto program = std::make_shared<Program>();
    c.before(*program);
    SlotComeback slot(program, Services(), host_);
    Poll(slot);
    EXPECT_EQ(program->reached, c.reached);
    EXPECT_EQ(host_.log, std::vector<std::string>{c.line});
    EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), c.record);
    if (std::string_view(c.kept_status) != kStatusPlaying) {
      EXPECT_EQ(std::ranges::count(program->polled, std::string(kStatusPlaying)), 0) << "heard on its way back";
    }
    // A slot left holding nothing names no playlist device.
    EXPECT_EQ(host_.no_playlist, c.record ? std::vector<std::int16_t>{} : std::vector<std::int16_t>{3});
  }
}

// A program that says nothing yet is waited for only while it may still say
// (a jukebox whose program runs links up); one that will not (its program is
// not running) is given the playlist at the first poll.
TEST_F(SlotComebackTest, AProgramThatWillSayNothingIsNotWaitedFor) {
  for (const bool may_still_say : {true, false}) {
    SCOPED_TRACE(may_still_say ? "may still say" : "will say nothing");
    Kept("Party.m3u", 1, "paused");
    auto program = std::make_shared<Program>();
    program->status.clear();
    program->may_still_say = may_still_say;
    SlotComeback slot(program, Services(), host_);
    Poll(slot, 1);
    EXPECT_EQ(program->reached.size() > 1, !may_still_say) << program->reached.size();
  }
}

TEST_F(SlotComebackTest, AMissingProgramIsNamedAndNothingIsLoaded) {
  Kept("Party.m3u", 1, "paused", "/no/such/winamp");
  auto program = std::make_shared<Program>("/no/such/winamp");
  SlotComeback slot(program, Services(), host_);
  Poll(slot);
  EXPECT_EQ(program->reached, std::vector<std::string>{"forgotten"});
  program->reached.clear();
  EXPECT_EQ(host_.log, std::vector<std::string>{"Winamp 1: Party.m3u is not loaded again: its program /no/such/winamp "
                                                "does not exist; the slot holds nothing loaded"});
  EXPECT_TRUE(record_.entries.empty());
  // Play given to the slot that holds nothing says so, counted when repeated.
  slot.PlayPlayer();
  slot.PlayPlaylist();
  slot.PlayPlayer();
  EXPECT_TRUE(program->reached.empty());
  EXPECT_EQ(host_.log, (std::vector<std::string>{host_.log[0], "Winamp 1: PlayPlayer refused: it holds nothing loaded",
                                                 "Winamp 1: PlayPlaylist refused: it holds nothing loaded",
                                                 "Winamp 1: PlayPlayer refused: it holds nothing loaded (refused 2 times)"}));
}

// The items of a long playlist are counted apart from the host thread: the
// slot's door holds the comeback's load, and what is given after it, until
// a poll finds the count done; then they go on in their order, the kept
// item past the count's end put at the start.
TEST_F(SlotComebackTest, ALongPlaylistIsCountedApartWhileItsDoorHoldsTheSlot) {
  std::string text = "#EXTM3U\n";
  for (int entry = 0; entry < 3000; ++entry) text += "#EXTINF:200,Artist - Title\nm/a.mp3\n";
  ASSERT_GT(text.size(), TrackedPlaylist::kReadAtOnceBytes);
  test::WriteFile(folder_.Path() / "Long.m3u", text);
  Kept("Long.m3u", 4999, "paused");
  auto program = std::make_shared<Program>();
  SlotDoor door(std::make_shared<SlotComeback>(program, Services(), host_), Services());
  door.GetPlayerInfo();
  door.VolumeUp();
  EXPECT_EQ(program->reached, std::vector<std::string>{"named Long.m3u"});
  EXPECT_TRUE(door.Waits());
  EXPECT_TRUE(test::Eventually(
      [&] {
        door.GetPlayerInfo();
        return !door.Waits();
      },
      std::chrono::seconds(10)));
  Poll(door);
  EXPECT_EQ(program->reached, (std::vector<std::string>{"named Long.m3u", "LoadPlaylist Long.m3u", "PlayPlaylistItem 1",
                                                        "PausePlayer", "VolumeUp"}));
  EXPECT_EQ(host_.log, std::vector<std::string>{"Winamp 1: back at item 1 of Long.m3u, paused (its kept item 5000 lay "
                                                "past the playlist's end)"});
  // The load is handed the file its items were counted from: read once.
  ASSERT_NE(program->loaded_file, nullptr);
  EXPECT_EQ(*program->loaded_file->Whole(), text);
}

// What the slot is given is kept as soon as it is given (the house may stop
// before its program first answers), follows the polls and the commands, and
// goes with an unload or an edit; another program's entry is not taken.
TEST_F(SlotComebackTest, TheRecordFollowsWhatTheSlotIsGiven) {
  Kept("Other.m3u", 1, "paused", "/opt/another");
  auto program = std::make_shared<Program>();
  SlotComeback slot(program, Services(), host_);
  slot.GetPlayerInfo();
  EXPECT_FALSE(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}));
  program->deaf = true;
  slot.LoadPlaylist("Party.m3u");
  EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), (SlotResume::Kept{"Party.m3u", 0, "playing", 1}));
  program->deaf = false;
  program->Is(kStatusPlaying, 0);
  slot.GetPlayerInfo();
  EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), (SlotResume::Kept{"Party.m3u", 0, "playing", 1}));
  slot.PlayPlaylistItem(3);
  slot.PausePlayer();
  EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), (SlotResume::Kept{"Party.m3u", 2, "paused", 1}));
  program->Is(kStatusPlaying, 1);  // moved on by itself
  slot.GetPlayerInfo();
  EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), (SlotResume::Kept{"Party.m3u", 1, "playing", 1}));
  slot.PlaylistAddBottom("x.mp3");
  EXPECT_FALSE(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}));
  slot.LoadPlaylist("../x.m3u");  // a name the record cannot give again
  slot.GetPlayerInfo();
  EXPECT_FALSE(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}));
  EXPECT_TRUE(host_.log.empty());
}

// The slot's player runs the members it does not note on the kind's player:
// a caller's effects of a load wait for the kind's load to come.
TEST_F(SlotComebackTest, TheEffectsOfALoadWaitForTheKindsLoad) {
  auto program = std::make_shared<Program>();
  program->load_under_way = true;
  SlotComeback slot(program, Services(), host_);
  slot.LoadPlaylist("Party.m3u");
  bool named = false;
  slot.AfterLoad([&] { named = true; });
  EXPECT_FALSE(named);
  ASSERT_EQ(program->after_load.size(), 1U);
  program->after_load.front()();
  EXPECT_TRUE(named);
}

// A slot the user script plays is kept as soon as it is given something,
// and comes back by the script's own hooks: the playlist, the steps to its
// item, its state, with one line.
TEST_F(SlotComebackTest, AScriptedSlotIsGivenItsHooksAgain) {
  const auto custom = [this] {
    std::shared_ptr<BasicPlayer> player(CreatePlayer(PlayerType::Custom, Services(), host_).release()->Kind());
    player->SetIndex(3);
    player->SetName("Custom");
    return player;
  };
  {
    SlotComeback slot(custom(), Services(), host_);
    slot.LoadPlaylist("Party.m3u");
    slot.NextTrack();
    slot.PausePlayer();
  }
  EXPECT_EQ(record_.Recall(3, {PlayerType::Custom, ""}), (SlotResume::Kept{"Party.m3u", 1, "paused", 1}));
  record_.entries[3].second.played_on = SlotResume::kEarlierRun;  // the program's next run
  SlotComeback slot(custom(), Services(), host_);
  Poll(slot, 3);
  EXPECT_EQ(host_.hooks, (std::vector<std::string>{"LoadPlaylist 3 Party.m3u", "PlayPlaylist 3", "NextTrack 3", "PausePlayer 3"}));
  EXPECT_EQ(host_.log, std::vector<std::string>{"Custom: back at item 2 of Party.m3u, paused"});
  slot.PlayPlayer();  // the script played it: nothing is refused
  EXPECT_EQ(host_.log.size(), 1u);

  // Its playlist gone by the next run: no hook is given anything, one line
  // says why, and Play is refused aloud until it is given a playlist.
  std::filesystem::remove(folder_.Path() / "Party.m3u");
  host_.hooks.clear();
  host_.log.clear();
  record_.entries[3].second.played_on = SlotResume::kEarlierRun;
  SlotComeback empty(custom(), Services(), host_);
  Poll(empty, 3);
  empty.PlayPlayer();
  EXPECT_TRUE(host_.hooks.empty());
  EXPECT_EQ(host_.no_playlist, std::vector<std::int16_t>{3});
  ASSERT_EQ(host_.log.size(), 2u);
  EXPECT_TRUE(host_.log[0].starts_with("Custom: Party.m3u is not loaded again: the playlist file ")) << host_.log[0];
  EXPECT_EQ(host_.log[1], "Custom: PlayPlayer refused: it holds nothing loaded");
  empty.LoadPlaylist("Jazz.m3u");
  empty.PlayPlayer();
  EXPECT_EQ(host_.log.size(), 2u) << "refused once it was given a playlist: " << host_.log.back();
}

// Both players that stand in front of a kind's own, a local slot's comeback
// and a remote slot's forwarder, take what each member's call tells a kept
// slot from the member's row alike: from Party at item 2, paused, each
// command leaves both slots' records the same.
TEST_F(SlotComebackTest, EachCommandTellsALocalAndARemoteKeptSlotAlike) {
  test::RecordingLink link;
  LoggingHost remote_host;
  remote_host.remote = &link;
  Record remote_record;
  PlayerServices remote_services = remote_host.Services();
  remote_services.kept_slots = &remote_record;
  int compared = 0;
  for (const remote::Member& member : remote::kMembers) {
    if (!member.Forwarded() || member.kept == remote::ToKept::kNothing || member.kept == remote::ToKept::kLoads) continue;
    SCOPED_TRACE(member.name);
    record_.entries.clear();
    remote_record.entries.clear();
    SlotComeback local(std::make_shared<Program>(), Services(), host_);
    RemoteForwarder remote(std::make_shared<Program>(), remote_services, {}, true);
    local.LoadPlaylist("Party.m3u");
    remote.LoadPlaylist("Party.m3u");
    remote.SetPlayerInfo(BuildPlayerInfo({std::string(kStatusPlaying), "0", "200"}));
    for (Player* slot : {static_cast<Player*>(&local), static_cast<Player*>(&remote)}) {
      slot->PlayPlaylistItem(2);
      slot->PausePlayer();
    }
    ASSERT_EQ(record_.entries.at(3).second, (SlotResume::Kept{"Party.m3u", 1, "paused", 1}));
    ASSERT_EQ(remote_record.entries.at(3).second, record_.entries.at(3).second);
    const std::vector<Variant> arguments =
        member.argument ? std::vector<Variant>{Variant(member.name == "PlayPlaylistItem" ? "3" : "x.m3u")}
                        : std::vector<Variant>{};
    // (A member the kind lacks reaches neither.)
    const auto call = [&](Player& slot) {
      try {
        CallMember(slot, member.name, MemberCall::Method, arguments);
        return true;
      } catch (const VbError&) {
        return false;
      }
    };
    EXPECT_EQ(call(local), call(remote));
    const auto kept = [](const Record& record) {
      const auto found = record.entries.find(3);
      return found == record.entries.end() ? std::nullopt : std::optional(found->second.second);
    };
    EXPECT_EQ(kept(record_), kept(remote_record));
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace kvo
