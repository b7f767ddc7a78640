// The Audrey player: its members become calls of the sibling plug-in (a
// recording fake), its slots are named from the sibling's settings section,
// and the sibling is the host's last plug-in named "kvoAudrey".

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/event_loop.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/audrey/audrey_plugin.h"
#include "platform/audrey/recording_audrey_plugin.h"
#include "platform/host/local_host.h"
#include "players/audrey/audrey_names.h"
#include "players/player_members.h"
#include "players/slot_table.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

using audrey::RecordingAudreyPlugin;

// Hands out the fake sibling, or none.
class FakeFinder final : public audrey::AudreyPluginFinder {
 public:
  // Reads the member at each call, so a test decides what is found by setting it before the
  // players are made.
  std::shared_ptr<audrey::AudreyPlugin> FindAudreyPlugin() override { return sibling; }
  std::shared_ptr<RecordingAudreyPlugin> sibling;
};

// Records the players' log lines.
class RecordingHost final : public StandalonePlayerHost {
 public:
  // Joins source and message, so an expected line begins with "kvoMusic: ".
  void WriteLog(std::string_view source, std::string_view message) override {
    lines.push_back(std::string(source) + ": " + std::string(message));
  }
  std::vector<std::string> lines;
};

class AudreyTest : public ::testing::Test {
 protected:
  // The host's own services with the fake finder put in, which is how the players come to see the
  // fake sibling.
  PlayerServices Services() {
    PlayerServices services = host_.Services();
    services.audrey = &finder_;
    return services;
  }

  // `count` Audrey slots from `first`, those in `enabled` enabled.
  void MakeSlots(int first, int count, std::vector<int> enabled = {}) {
    // Count and first slot have to agree with the slots put into the table below, as
    // GetAudreyNames is given nothing but the table.
    slots_.gPlayerCount[static_cast<int>(PlayerType::Audrey)] = static_cast<std::int16_t>(count);
    slots_.gFirstAudrey = static_cast<std::int16_t>(first);
    for (int slot = first; slot < first + count; ++slot) slots_.Put(slot, PlayerType::Audrey);
    // Only sets flags; a slot left out of the list is not switched off here.
    for (const int slot : enabled) slots_.gPlayerEnabled[slot] = true;
  }

  Player& PlayerAt(int slot) { return slots_.At(slot); }

  RecordingHost host_;
  FakeFinder finder_;
  // Stands after host_ and finder_, which Services() uses, and before slots_, which is built from
  // it: members are initialised in the order of declaration.
  PlayerServices services_ = Services();
  SlotTable slots_{services_, host_};
};

// Each row is a settings section of NUL-ended entries "key=name,Mnumber" and what the slots look
// like after it. The number picks the slot, not the key: M1, M3 and M6 name the first slot, M11
// the second and M16 the third. Reading ends at the entry for the last slot or beyond it, so with
// two slots a Kitchen,M1 that follows Den,M11 or Far,M99 is not taken. Malformed entries are
// passed over, and a slot without an entry is called "Audrey", or "Audrey 2" in second place.
TEST_F(AudreyTest, NamesComeFromTheSiblingsSection) {
  using Names = std::vector<std::string>;
  // Built by length, since a "\0" literal would be taken as an empty C string and add no
  // separator.
  const std::string nul(1, '\0');
  const struct {
    const char* what;
    int count;
    std::string section;
    Names names;                 // of slots 1 .. count
    std::vector<int> available;  // slots that end available
  } cases[] = {
      {"Kitchen 1 and Den 11", 2, "1=Kitchen,M1" + nul + "2=Den,M11" + nul, {"Kitchen Audrey", "Den Audrey"}, {1, 2}},
      {"Den only", 2, "2=Den,M11" + nul, {"Audrey", "Den Audrey"}, {2}},
      {"16 to the third, 6 to the first", 3, "a=Six,M6" + nul + "b=Sixteen,M16" + nul, {"Six Audrey", "Audrey 2", "Sixteen Audrey"}, {1, 3}},
      {"no entries read after the last slot's", 2, "1=Den,M11" + nul + "2=Kitchen,M1" + nul, {"Audrey", "Den Audrey"}, {2}},
      {"an entry beyond the last slot stops too", 2, "1=Far,M99" + nul + "2=Kitchen,M1" + nul, {"Audrey", "Audrey 2"}, {}},
      {"malformed entries", 2, "=Key,M1" + nul + "1=NoComma" + nul + "2=,M1" + nul + "3=Bad,Mx" + nul + "4=a=b,M1" + nul + "  " + nul + "5=Short,M" + nul, {"Audrey", "Audrey 2"}, {}},
      {"brackets and quotes", 2, "1=\"~1Main~2 Hall\",M3" + nul, {"[Main] Hall Audrey", "Audrey 2"}, {1}},
      {"empty section", 2, "", {"Audrey", "Audrey 2"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All the slots are enabled, so whether one ends available depends on the section alone. The
    // Audrey slots begin at 1 to leave slot 0 for another kind of player.
    MakeSlots(1, c.count, {1, 2, 3});
    // A player of another type in front of the Audrey slots has to keep its name.
    slots_.Put(0, PlayerType::CDJ);
    PlayerAt(0).SetName("CDJ");
    GetAudreyNames(slots_, [&] { return c.section; });
    EXPECT_EQ(PlayerAt(0).Name(), "CDJ");
    for (int i = 0; i < c.count; ++i) {
      const int slot = 1 + i;
      const bool available = std::find(c.available.begin(), c.available.end(), slot) != c.available.end();
      EXPECT_EQ(PlayerAt(slot).Name(), c.names[i]) << slot;
      EXPECT_EQ(PlayerAt(slot).Available(), available) << slot;
      // A slot named by the section gets handle 0, one left with its default name keeps -1.
      EXPECT_EQ(PlayerAt(slot).Handle(), available ? 0 : -1) << slot;
      EXPECT_EQ(PlayerAt(slot).Icon(), "Audrey.gif");
      EXPECT_EQ(PlayerAt(slot).index(), slot);
    }
  }
}

// The handle follows from the name alone, whereas being available also takes the enabled flag,
// which MakeSlots leaves unset here.
TEST_F(AudreyTest, ANamedSlotThatIsDisabledStaysUnavailableWithHandleZero) {
  MakeSlots(0, 1);
  GetAudreyNames(slots_, [] { return std::string("1=Den,M1") + '\0'; });
  EXPECT_EQ(PlayerAt(0).Name(), "Den Audrey");
  EXPECT_FALSE(PlayerAt(0).Available());
  EXPECT_EQ(PlayerAt(0).Handle(), 0);
}

// The section is passed as a function so that it can be read on demand; with no Audrey slot in the
// table the function is not called.
TEST_F(AudreyTest, WithoutAudreySlotsTheSectionIsNotRead) {
  bool read = false;
  GetAudreyNames(slots_, [&] {
    read = true;
    return std::string();
  });
  EXPECT_FALSE(read);
}

// Calls each member by name, as a script would, and compares the sibling calls and the text of the
// result. Loading a playlist clears the old one first. Members such as VolumeUp and Search exist
// but do nothing and answer with an empty text, and ID is answered without the sibling.
TEST_F(AudreyTest, MembersBecomeSiblingCallsOnTheAppliancesName) {
  // Set before MakeSlots, because a player looks its sibling up when it is constructed.
  finder_.sibling = std::make_shared<RecordingAudreyPlugin>();
  finder_.sibling->volume = "35";
  MakeSlots(0, 1);
  PlayerAt(0).SetName("Den Audrey");
  using Args = std::vector<Variant>;
  const struct {
    const char* member;
    Args arguments;
    std::vector<std::string> calls;
    std::string result;
  } cases[] = {
      {"PlayPlayer", {}, {"AudreyMP3(Den Audrey, play)"}, ""},
      {"PausePlayer", {}, {"AudreyMP3(Den Audrey, pause)"}, ""},
      {"StopPlayer", {}, {"AudreyMP3(Den Audrey, stop)"}, ""},
      {"NextTrack", {}, {"AudreyMP3(Den Audrey, next)"}, ""},
      {"PrevTrack", {}, {"AudreyMP3(Den Audrey, prev)"}, ""},
      {"LoadPlaylist", {Variant("Jazz.m3u")}, {"AudreyMP3Clear(Den Audrey)", "AudreyMP3Load(Den Audrey, Jazz.m3u)"}, ""},
      {"SavePlaylist", {Variant("Mine.m3u")}, {"AudreyMP3Save(Den Audrey, Mine.m3u)"}, ""},
      {"ClearPlaylist", {}, {"AudreyMP3Clear(Den Audrey)"}, ""},
      {"GetCurrentVolume", {}, {"AudreyVolumeStatus()"}, "35"},
      {"VolumeUp", {}, {}, ""},
      {"PlayPlaylist", {}, {}, ""},
      {"Search", {Variant("abba")}, {}, ""},
      {"PlaylistAddTop", {Variant("a.mp3")}, {}, ""},
      {"GetPlayerInfo", {}, {}, ""},
      {"ID", {}, {}, "1"},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so that a row sees only its own calls.
    finder_.sibling->calls.clear();
    const Variant result = CallMember(PlayerAt(0), c.member, MemberCall::Method, c.arguments);
    EXPECT_EQ(finder_.sibling->calls, c.calls) << c.member;
    EXPECT_EQ(ToText(result), c.result) << c.member;
  }
  // These names are not members at all: the call raises an error, unlike VolumeUp, which is
  // accepted and does nothing.
  for (const char* lacking : {"SetVolume", "SetPlayerStatus", "SetCurrentVolume"}) {
    try {
      CallMember(PlayerAt(0), lacking, MemberCall::Method, {Variant("1")});
      ADD_FAILURE() << lacking;
    } catch (const VbError& error) {
      // The number is compared too, so that a different VbError does not pass for a missing
      // member.
      EXPECT_EQ(error.Number(), kErrNoSuchMember) << lacking;
    }
  }
}

// The slot is made while the finder has nothing to give, so the player stays without a sibling for
// good: commands are dropped without an error and the volume is an empty text.
TEST_F(AudreyTest, WithoutTheSiblingNothingIsDoneAndTheVolumeIsEmpty) {
  MakeSlots(0, 1);
  Player& player = PlayerAt(0);
  finder_.sibling = std::make_shared<RecordingAudreyPlugin>();  // too late: looked up at construction
  player.PlayPlayer();
  player.LoadPlaylist("Jazz.m3u");
  player.SavePlaylist("Jazz.m3u");
  player.ClearPlaylist();
  EXPECT_EQ(player.GetCurrentVolume(), "");
  // The sibling that came later received none of the calls, which shows that the player does not
  // look again.
  EXPECT_TRUE(finder_.sibling->calls.empty());
}

// Both names contain a slash. The refusal happens before any sibling call, so the clearing that
// belongs to LoadPlaylist is left out as well and the appliance keeps its playlist.
TEST_F(AudreyTest, UnsafePlaylistNamesAreRefusedWithOneLine) {
  finder_.sibling = std::make_shared<RecordingAudreyPlugin>();
  MakeSlots(0, 1);
  PlayerAt(0).SetName("Den Audrey");
  PlayerAt(0).LoadPlaylist("../etc/passwd");
  PlayerAt(0).SavePlaylist("a/b.m3u");
  EXPECT_TRUE(finder_.sibling->calls.empty());
  // The whole list is compared, so a second line for either refusal would fail the test.
  EXPECT_EQ(host_.lines, (std::vector<std::string>{
                             "kvoMusic: Den Audrey LoadPlaylist refused the playlist name ../etc/passwd",
                             "kvoMusic: Den Audrey SavePlaylist refused the playlist name a/b.m3u"}));
}

// The player does not swallow the sibling's exception, neither for a command nor for a query that
// returns a value.
TEST_F(AudreyTest, AFailingSiblingCallReachesTheCaller) {
  finder_.sibling = std::make_shared<RecordingAudreyPlugin>();
  finder_.sibling->failure = "appliance offline";
  MakeSlots(0, 1);
  EXPECT_THROW(PlayerAt(0).PlayPlayer(), std::runtime_error);
  EXPECT_THROW(PlayerAt(0).GetCurrentVolume(), std::runtime_error);
}

// A plug-in object as the host lists it.
class NamedPlugin final : public host::PluginObject {
 public:
  explicit NamedPlugin(std::string name) : name_(std::move(name)) {}
  std::string Name() override { return name_; }
  // Notes the call as "member(first, second)" and answers every member alike, with the plug-in's
  // name followed by " volume".
  Variant CallMember(std::string_view member, const std::vector<Variant>& arguments) override {
    std::string call = std::string(member) + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) call += (i ? ", " : "") + ToText(arguments[i]);
    calls.push_back(call + ")");
    return Variant(name_ + " volume");
  }
  std::vector<std::string> calls;

 private:
  std::string name_;
};

// Goes through the real host and finder instead of the fake: the object found turns each typed
// method into a call by member name on the plug-in behind it.
TEST(AudreyFinderTest, TheLastPluginNamedKvoAudreyIsCalledByMemberName) {
  test::TempFolder folder("audrey");
  EventLoop loop;
  host::LocalHost hs(folder.Path(), loop, host::LocalHost::Options{false});
  // With no plug-in added yet the finder answers null.
  EXPECT_EQ(audrey::FindAudreyPlugin(hs), nullptr);
  auto first = std::make_shared<NamedPlugin>("kvoAudrey");
  auto other = std::make_shared<NamedPlugin>("kvoMusic");
  auto last = std::make_shared<NamedPlugin>("kvoAudrey");
  // The order matters: two share the name, and the one added last has to win.
  for (const auto& plugin : {first, other, last}) hs.AddPlugin(plugin);
  // The host lists a shared name once, so the list alone does not show that there are two.
  EXPECT_EQ(hs.GetPlugins(), (std::vector<std::string>{"kvoAudrey", "kvoMusic"}));

  const auto sibling = audrey::FindAudreyPlugin(hs);
  ASSERT_NE(sibling, nullptr);
  sibling->AudreyMP3("Den Audrey", "play");
  sibling->AudreyMP3Clear("Den Audrey");
  sibling->AudreyMP3Load("Den Audrey", "Jazz.m3u");
  sibling->AudreyMP3Save("Den Audrey", "Mine.m3u");
  EXPECT_EQ(sibling->AudreyVolumeStatus(), "kvoAudrey volume");
  // Both namesakes would give the same volume text, so the recorded calls are what tells which one
  // was used.
  EXPECT_TRUE(first->calls.empty());
  EXPECT_EQ(last->calls, (std::vector<std::string>{"AudreyMP3(Den Audrey, play)", "AudreyMP3Clear(Den Audrey)",
                                                   "AudreyMP3Load(Den Audrey, Jazz.m3u)",
                                                   "AudreyMP3Save(Den Audrey, Mine.m3u)", "AudreyVolumeStatus()"}));
}

}  // namespace
}  // namespace kvo
