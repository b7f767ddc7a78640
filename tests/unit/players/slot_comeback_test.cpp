// A local slot's comeback: what it keeps of what the slot was given, and how
// the slot's next player brings it back, with one line each way.

#include "players/slot_comeback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/vb_error.h"
#include "players/player_registry.h"
#include "players/status_records.h"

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
  std::vector<std::string> log;
  std::vector<std::string> hooks;
};

// The house's record, in memory.
class Record final : public KeptRemoteSlots {
 public:
  std::optional<RemoteResume::Kept> Recall(std::int16_t slot, const KeptOwner& owner) override {
    const auto found = entries.find(slot);
    if (found == entries.end() || found->second.first != owner.program) return std::nullopt;
    return found->second.second;
  }
  void Keep(std::int16_t slot, const KeptOwner& owner, const std::optional<RemoteResume::Kept>& kept) override {
    if (kept) {
      entries[slot] = {owner.program, *kept};
    } else {
      entries.erase(slot);
    }
  }
  std::map<std::int16_t, std::pair<std::string, RemoteResume::Kept>> entries;
};

// A kind's player whose program plays what it is told: a load plays its
// first item, each member reached is recorded; `reports` is what it polls.
class Program final : public BasicPlayer {
 public:
  explicit Program(std::string executable = "/bin/sh") : BasicPlayer(PlayerType::Winamp, ".m3u") {
    SetIndex(3);
    SetName("Winamp 1");
    SetExecutableFile(std::move(executable));
  }
  Variant GetPlayerInfo() override { return Variant(BuildPlayerInfo({status, std::to_string(position), "200"})); }
  Variant GetPlaylistStatus() override {
    PlaylistRecord record;
    for (int item = 1; item <= items; ++item) record.items.push_back({"false", std::to_string(item), "A", "B", "T"});
    return Variant(BuildPlaylist(record));
  }
  void LoadPlaylist(const std::string& name) override {
    reached.push_back("LoadPlaylist " + name);
    if (gone) throw VbError(kErrFileNotFound, "the playlist file /p/" + name + " is missing; nothing was loaded");
    if (!deaf) Is(kStatusPlaying, 0);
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
  void RemotePlaylistLoaded(const std::string& name) override {
    reached.push_back("named " + name);
    if (on_when_named) Is(on_when_named->first, on_when_named->second);
  }
  void RemotePlaylistGone() override { reached.push_back("forgotten"); }
  // A load still under way holds the caller's effects until it came.
  void AfterLoad(std::function<void()> then) override { after_load.push_back(std::move(then)); }
  void Is(std::string_view now, int at) {
    status = now;
    position = at;
  }

  std::string status{kStatusUnloaded};
  int position = -1;
  int items = 3;
  bool gone = false;
  bool deaf = false;  // a load that never plays
  // What it plays on, known once it is told its playlist (a browser's page).
  std::optional<std::pair<std::string_view, int>> on_when_named;
  std::vector<std::string> reached;
  std::vector<std::function<void()>> after_load;

 protected:
  bool StartsItsProgram() const override { return true; }
};

class SlotComebackTest : public ::testing::Test {
 protected:
  PlayerServices Services() {
    PlayerServices services = host_.Services();
    services.kept_remote_slots = &record_;
    return services;
  }
  void Kept(std::string playlist, int position, std::string status, const std::string& program = "/bin/sh") {
    record_.entries[3] = {program, {std::move(playlist), position, std::move(status)}};
  }
  // Polls until nothing more is to happen: as many polls as a comeback waits, and one.
  static void Poll(Player& slot, int polls = RemoteResume::kAnswersToWait * 2 + 1) {
    for (int poll = 0; poll < polls; ++poll) slot.GetPlayerInfo();
  }

  LoggingHost host_;
  Record record_;
};

// Each way a slot comes back after the program's restart, or not, says so in
// exactly one line, gives its player what it needs and nothing more, and
// leaves the record as the slot now stands.
TEST_F(SlotComebackTest, EachComebackSaysOneLine) {
  const struct {
    const char* name;
    const char* kept_status;
    int kept_position;
    std::function<void(Program&)> before;  // how the program stands at the start
    std::vector<std::string> reached;
    std::string line;
    std::optional<RemoteResume::Kept> record;
  } cases[] = {
      {"paused on item 2, program gone", "paused", 1, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 2", "PausePlayer"}, "Winamp 1: back at item 2 of Party.m3u, paused", RemoteResume::Kept{"Party.m3u", 1, "paused", 1}},
      {"playing item 3", "playing", 2, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 3"}, "Winamp 1: back at item 3 of Party.m3u, playing", RemoteResume::Kept{"Party.m3u", 2, "playing", 1}},
      {"stopped on item 1", "stopped", 0, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "StopPlayer"}, "Winamp 1: back at item 1 of Party.m3u, stopped", RemoteResume::Kept{"Party.m3u", 0, "stopped", 1}},
      {"its program played on", "paused", 1, [](Program& p) { p.Is(kStatusPaused, 1); }, {"named Party.m3u"}, "Winamp 1: back at item 2 of Party.m3u, paused (its program played on)", RemoteResume::Kept{"Party.m3u", 1, "paused", 1}},
      {"a page that played on, unknown to its player until named", "playing", 1, [](Program& p) { p.on_when_named = {kStatusPlaying, 2}; }, {"named Party.m3u"}, "Winamp 1: back at item 3 of Party.m3u, playing (its program played on)", RemoteResume::Kept{"Party.m3u", 2, "playing", 1}},
      {"a program that says nothing at first", "paused", 1, [](Program& p) { p.status.clear(); }, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 2", "PausePlayer"}, "Winamp 1: back at item 2 of Party.m3u, paused", RemoteResume::Kept{"Party.m3u", 1, "paused", 1}},
      {"an item past the end", "paused", 998, [](Program&) {}, {"named Party.m3u", "LoadPlaylist Party.m3u", "PlayPlaylistItem 1", "PausePlayer"}, "Winamp 1: back at item 1 of Party.m3u, paused (its kept item 999 lies past the playlist's end)", RemoteResume::Kept{"Party.m3u", 0, "paused", 1}},
      {"the playlist gone", "paused", 1, [](Program& p) { p.gone = true; }, {"named Party.m3u", "LoadPlaylist Party.m3u", "forgotten"},
       "Winamp 1: Party.m3u is not loaded again: the playlist file /p/Party.m3u is missing; nothing was loaded; "
       "the slot holds nothing loaded",
       std::nullopt},
      {"a load that never plays", "paused", 1, [](Program& p) { p.deaf = true; }, {"named Party.m3u", "LoadPlaylist Party.m3u"}, "Winamp 1: its program did not play Party.m3u again; the slot shows what it plays", RemoteResume::Kept{"Party.m3u", 1, "paused"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.log.clear();
    Kept("Party.m3u", c.kept_position, c.kept_status);
    auto program = std::make_shared<Program>();
    c.before(*program);
    SlotComeback slot(program, Services());
    Poll(slot);
    EXPECT_EQ(program->reached, c.reached);
    EXPECT_EQ(host_.log, std::vector<std::string>{c.line});
    EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), c.record);
  }
}

TEST_F(SlotComebackTest, AMissingProgramIsNamedAndNothingIsLoaded) {
  Kept("Party.m3u", 1, "paused", "/no/such/winamp");
  auto program = std::make_shared<Program>("/no/such/winamp");
  SlotComeback slot(program, Services());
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

// What the slot is given is kept as soon as it is given (the house may stop
// before its program first answers), follows the polls and the commands, and
// goes with an unload or an edit; another program's entry is not taken.
TEST_F(SlotComebackTest, TheRecordFollowsWhatTheSlotIsGiven) {
  Kept("Other.m3u", 1, "paused", "/opt/another");
  auto program = std::make_shared<Program>();
  SlotComeback slot(program, Services());
  slot.GetPlayerInfo();
  EXPECT_FALSE(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}));
  program->deaf = true;
  slot.LoadPlaylist("Party.m3u");
  EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), (RemoteResume::Kept{"Party.m3u", 0, "playing", 1}));
  program->Is(kStatusPlaying, 0);
  slot.GetPlayerInfo();
  EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), (RemoteResume::Kept{"Party.m3u", 0, "playing", 1}));
  slot.PlayPlaylistItem(3);
  slot.PausePlayer();
  EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), (RemoteResume::Kept{"Party.m3u", 2, "paused", 1}));
  program->Is(kStatusPlaying, 1);  // moved on by itself
  slot.GetPlayerInfo();
  EXPECT_EQ(record_.Recall(3, {PlayerType::Winamp, "/bin/sh"}), (RemoteResume::Kept{"Party.m3u", 1, "playing", 1}));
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
  SlotComeback slot(program, Services());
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
    SlotComeback slot(custom(), Services());
    slot.LoadPlaylist("Party.m3u");
    slot.NextTrack();
    slot.PausePlayer();
  }
  EXPECT_EQ(record_.Recall(3, {PlayerType::Custom, ""}), (RemoteResume::Kept{"Party.m3u", 1, "paused", 1}));
  record_.entries[3].second.played_on = RemoteResume::kEarlierRun;  // the program's next run
  SlotComeback slot(custom(), Services());
  Poll(slot, 3);
  EXPECT_EQ(host_.hooks, (std::vector<std::string>{"LoadPlaylist 3 Party.m3u", "PlayPlaylist 3", "NextTrack 3", "PausePlayer 3"}));
  EXPECT_EQ(host_.log, std::vector<std::string>{"Custom: back at item 2 of Party.m3u, paused"});
  slot.PlayPlayer();  // the script played it: nothing is refused
  EXPECT_EQ(host_.log.size(), 1u);
}

}  // namespace
}  // namespace kvo
