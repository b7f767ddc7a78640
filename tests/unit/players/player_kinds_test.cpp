/*
 * Checks what sets the kinds of player apart: which members each one lacks, what its properties
 * start with, and how it treats a status that is set from outside. Players come from CreatePlayer
 * or, where a test needs a slot with a program path, from a SlotTable that is filled with Put and
 * then SetUp. The host passed to either stands for the program around the player. Two tests put
 * their own host there, one to answer as a user script and one to catch the status a player
 * publishes.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/vb_error.h"
#include "players/player.h"
#include "players/player_members.h"
#include "players/player_registry.h"
#include "players/player_services.h"
#include "players/slot_table.h"
#include "players/status_records.h"

namespace kvo {
namespace {

using Names = std::set<std::string_view>;

// These groups are joined below into the set of members a kind lacks. The names must be spelt as
// in the table, because they are compared with entry.name letter by letter.
const Names kSetters = {"SetPlayerInfo", "SetPlayerStatus", "SetPlaylistStatus", "SetCurrentStatus",
                        "SetCurrentVolume"};
const Names kJukebox = {"ExplodeAlbum", "CondenseAlbum", "PreviewPlaylist", "AlternateChanger",
                        "OptimizeChanger", "AwakenPlayer", "SleepPlayer", "PlayerMode"};

// The xAP members of the SliMP3 kind.
const Names kXap = {"SendXap", "QueryCurrentInfo", "QueryNextTrack", "SlimClient"};

// Takes `a` by value, so the shared constant sets stay as they are. A name in both sets is kept
// once.
Names Union(Names a, const Names& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A user script that answers the volume of some slots.
class ScriptContext final : public StandalonePlayerHost {
 public:
  // Two different answers: nullopt says that scripting is off, an empty string that the script has
  // nothing for this slot.
  std::optional<std::string> ScriptCurrentVolume(std::int16_t slot) override {
    if (!scripting) return std::nullopt;
    const auto found = volumes.find(slot);
    return found == volumes.end() ? std::string() : found->second;
  }
  bool scripting = false;
  std::map<std::int16_t, std::string> volumes;
};

TEST(PlayerKinds, RegistryListsTheSixKindsInTypeOrder) {
  // The position in this list is the type code, so the order matters: Winamp at position 2 must
  // have code 2 and the ID "2".
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {"CDJ", "CDJ"}, {"Audrey", "AudreyPlayer"}, {"Winamp", "Winamp"}, {"WMP", "WMP"}, {"SliMP3", "SliMP3"}, {"Custom", "CustomPlayer"}};
  StandalonePlayerHost context;
  ASSERT_EQ(PlayerKinds().size(), expected.size());
  for (int code = 0; code < kPlayerTypeCount; ++code) {
    const PlayerKind& kind = PlayerKinds()[code];
    EXPECT_EQ(kind.type_name, expected[code].first);
    EXPECT_EQ(kind.class_name, expected[code].second);
    ASSERT_EQ(PlayerTypeFromCode(code), kind.type);
    EXPECT_EQ(CreatePlayer(kind.type, context.Services(), context)->ID(), std::to_string(code));
  }
  // The codes run from 0 to 5; the numbers just outside on either side give no type.
  EXPECT_FALSE(PlayerTypeFromCode(-1));
  EXPECT_FALSE(PlayerTypeFromCode(6));
}

// Every member of the table, called by name on every kind: exactly the
// members the kind lacks fail with 438, every other one answers.
TEST(PlayerKinds, EachKindLacksExactlyItsMissingMembers) {
  const std::map<PlayerType, Names> lacking = {
      {PlayerType::CDJ, Union(kXap, {"SetVolume"})},
      {PlayerType::Audrey, Union(Union(kSetters, kXap), {"SetVolume"})},
      {PlayerType::Winamp, Union(kJukebox, kXap)},
      {PlayerType::WMP, kXap},
      {PlayerType::SliMP3, {"SetVolume"}},
      {PlayerType::Custom, Union(Union(kSetters, kXap), {"SetVolume"})},
  };
  // Members the media player has but performs only on a control, which a
  // player that was never set up lacks.
  const Names need_control = {"ClearPlaylist", "GetCurrentVolume", "VolumeDown", "VolumeUp"};
  StandalonePlayerHost context;
  for (const auto& [type, missing] : lacking) {
    // One player serves all the entries of its kind, so each member runs on whatever state the
    // ones before it left.
    const std::unique_ptr<Player> player = CreatePlayer(type, context.Services(), context);
    for (const MemberEntry& entry : AllMembers()) {
      // "1" converts to text, to a number and to a boolean alike, so one value does for every
      // parameter and no call fails on its type.
      const std::vector<Variant> arguments(entry.argument_count, Variant("1"));
      const std::string where = std::string(KindOf(type).class_name) + "." + std::string(entry.name);
      // Asked first, so that a member the kind lacks must fail with 438 and cannot pass under one
      // of the exceptions below.
      if (missing.contains(entry.name)) {
        try {
          CallMember(*player, entry.name, entry.call, arguments);
          // Reached only when the call did not throw, which is the failure here.
          ADD_FAILURE() << where << " should be absent";
        } catch (const VbError& error) {
          EXPECT_EQ(error.Number(), kErrNoSuchMember) << where;
          EXPECT_STREQ(error.what(), "Object doesn't support this property or method");
          // The error carries the table's name of the member as its source.
          EXPECT_EQ(error.Source(), entry.name);
        }
      } else if ((type == PlayerType::Winamp || type == PlayerType::CDJ) && entry.name == "LoadPlaylist") {
        // The playlist "1" is no file of the .m3u folder, and the program
        // path "1" no program: nothing is loaded.
        try {
          CallMember(*player, entry.name, entry.call, arguments);
          ADD_FAILURE() << where << " should refuse a missing file";
        } catch (const VbError& error) {
          EXPECT_EQ(error.Number(), kErrFileNotFound) << where;
        }
      } else if (type == PlayerType::WMP && need_control.contains(entry.name)) {
        try {
          CallMember(*player, entry.name, entry.call, arguments);
          ADD_FAILURE() << where << " should need a control";
        } catch (const VbError& error) {
          EXPECT_EQ(error.Number(), kErrObjectNotSet) << where;
        }
      } else {
        EXPECT_NO_THROW(CallMember(*player, entry.name, entry.call, arguments)) << where;
      }
    }
  }
}

TEST(PlayerKinds, InitialPropertiesOfEachKind) {
  struct Case {
    PlayerType type;
    const char* playlist_type;
    std::int32_t handle;
    const char* playlist_index;
  };
  // The playlist index is text, and the kinds start differently: "0", "-1" or nothing at all.
  // SliMP3 is the only one whose handle does not start at 0.
  const std::vector<Case> cases = {
      {PlayerType::CDJ, ".pla", 0, "0"},
      {PlayerType::Audrey, ".m3u", 0, ""},
      {PlayerType::Winamp, ".m3u", 0, "-1"},
      {PlayerType::WMP, ".m3u", 0, "-1"},
      {PlayerType::SliMP3, ".m3u", 1, "-1"},
      {PlayerType::Custom, ".m3u", 0, ""},
  };
  StandalonePlayerHost context;
  for (const Case& c : cases) {
    const std::unique_ptr<Player> player = CreatePlayer(c.type, context.Services(), context);
    const std::string_view kind = KindOf(c.type).class_name;
    EXPECT_EQ(player->PlaylistType(), c.playlist_type) << kind;
    EXPECT_EQ(player->Handle(), c.handle) << kind;
    EXPECT_EQ(player->PlaylistIndex(), c.playlist_index) << kind;
    EXPECT_FALSE(player->Available()) << kind;
    EXPECT_EQ(player->Name(), "") << kind;
    EXPECT_EQ(player->StopCount(), 0) << kind;
  }
}

TEST(PlayerKinds, CustomPlayerAnswersTrueToAddsAndItsVolumeFromTheScript) {
  ScriptContext context;
  const std::unique_ptr<Player> custom = CreatePlayer(PlayerType::Custom, context.Services(), context);
  // The index is the slot number the script is asked about, so 7 here matches volumes[7] below.
  custom->SetIndex(7);
  EXPECT_EQ(CallMember(*custom, "PlaylistAddNext", MemberCall::Method, {Variant("a.mp3")}), Variant(true));
  EXPECT_EQ(custom->PlaylistAddTop("a.mp3"), Variant(true));
  EXPECT_EQ(custom->PlaylistAddBottom("a.mp3"), Variant(true));
  EXPECT_EQ(custom->GetPlayerStatus(), "");
  EXPECT_TRUE(custom->GetCurrentStatus().IsEmpty());

  // Set while scripting is still off, so the next line shows that the switch decides and not a
  // missing volume.
  context.volumes[7] = "40";
  EXPECT_EQ(custom->GetCurrentVolume(), "");  // scripting off
  context.scripting = true;
  EXPECT_EQ(custom->GetCurrentVolume(), "40");
  // Scripting is on but slot 3 has no entry, so the script's empty answer comes through.
  custom->SetIndex(3);
  EXPECT_EQ(custom->GetCurrentVolume(), "");
}

TEST(PlayerKinds, RemoteCopiesOfWinampAndWmp) {
  StandalonePlayerHost context;
  SlotTable slots(context.Services(), context);
  for (PlayerType type : {PlayerType::Winamp, PlayerType::WMP}) {
    slots.Put(0, type);
    // Set before SetUp, and again in each round after Put has filled the slot with the next type.
    slots.gExe[0] = "//den/c/player.exe";  // a player on another computer
    slots.SetUp(0, type, 0);
    // Fetched anew in each round, because Put gives the slot another player.
    Player* const player = &slots.At(0);
    player->SetCurrentStatus("current");
    player->SetPlayerStatus("paused");
    EXPECT_EQ(player->GetPlayerStatus(), "paused");
    EXPECT_EQ(player->GetCurrentStatus(), Variant("current"));

    // The length is given because the text starts with a zero byte: without it the string would
    // end there and be empty. The five bytes are the zero and "list".
    player->SetPlaylistStatus(std::string("\0list", 5));
    // Exactly "same", in lower case, means no change, so the list set before it stays. "Same" is
    // an ordinary status and replaces it, and so does an empty one.
    player->SetPlaylistStatus("same");
    EXPECT_EQ(player->GetPlaylistStatus().ToVariant(), Variant(std::string("\0list", 5)));
    player->SetPlaylistStatus("Same");
    EXPECT_EQ(player->GetPlaylistStatus().ToVariant(), Variant("Same"));
    player->SetPlaylistStatus("");
    EXPECT_EQ(player->GetPlaylistStatus().ToVariant(), Variant(""));

    // The current status follows the same rule: "current", set at the top of the round, is still
    // there.
    player->SetCurrentStatus("same");
    EXPECT_EQ(player->GetCurrentStatus(), Variant("current"));
    player->SetCurrentVolume("35");
    EXPECT_EQ(player->GetCurrentVolume(), "35");
    // The record must come back from GetPlayerInfo as it was given, and the member is found in
    // lower case too.
    const std::string info = BuildPlayerInfo({"playing", "3", "245"});
    CallMember(*player, "setplayerinfo", MemberCall::Method, {Variant(info)});
    EXPECT_EQ(player->GetPlayerInfo(), Variant(info));
  }
}

// The Playlist device of a remote Winamp or media player names the playlist
// the slot was given, as a local one's does; a restarted plug-in learns the
// name from its server's current-track record (a record without one leaves it).
TEST(PlayerKinds, ARemoteSlotNamesThePlaylistItWasGiven) {
  // Keeps the playlist name of the last status published, which is what the test compares.
  class PublishingHost final : public StandalonePlayerHost {
   public:
    void PublishStatus(std::int16_t, const PolledStatus& polled) override { playlist_name = polled.playlist_name; }
    std::string playlist_name;
  };
  // Builds a current-track record with the playlist name as its first field. The separator is a
  // single zero byte and needs its length given, since a view made from "\0" alone would be empty.
  const auto record = [](const std::string& playlist) {
    return Join({playlist, "GOLD0001", "2", "", "Abba", "Gold", "SOS", "3:20", "5", "notfnd.jpg"}, std::string_view("\0", 1));
  };
  for (PlayerType type : {PlayerType::Winamp, PlayerType::WMP}) {
    SCOPED_TRACE(static_cast<int>(type));
    PublishingHost context;
    SlotTable slots(context.Services(), context);
    slots.gExe[0] = "//den/c/player.exe";
    slots.Put(0, type);
    slots.SetUp(0, type, 0);
    slots.At(0).LoadPlaylist("Party.m3u");
    // Called for its effect, not its result: the name reaches the host through the status
    // published along the way.
    slots.At(0).GetPlayerInfo();
    EXPECT_EQ(context.playlist_name, "Party");

    // A new player in the slot has not been told of "Party"; the path in gExe is still the one set
    // above.
    slots.Put(0, type);  // the plug-in restarted
    slots.SetUp(0, type, 0);
    // The order matters. The first record brings the name "Jazz"; the "same" and the record
    // without a name that follow must both leave it standing.
    for (const std::string& answer : {record("Jazz"), std::string("same"), record("")}) {
      slots.At(0).SetCurrentStatus(answer);
      slots.At(0).GetPlayerInfo();
      EXPECT_EQ(context.playlist_name, "Jazz");
    }
  }
}

TEST(PlayerKinds, SliMP3SettersChangeNothing) {
  StandalonePlayerHost context;
  const std::unique_ptr<Player> slimp3 = CreatePlayer(PlayerType::SliMP3, context.Services(), context);
  // Taken before the setters run, so the test does not depend on what an idle player answers.
  const std::string status_before = slimp3->GetPlayerStatus();
  const Variant current_before = slimp3->GetCurrentStatus();
  // Unlike the kinds that lack these setters and fail with 438, this one accepts the calls and
  // ignores them: the volume stays at "50" after "10" was set.
  slimp3->SetPlayerStatus("paused");
  slimp3->SetCurrentStatus("x");
  slimp3->SetCurrentVolume("10");
  EXPECT_EQ(slimp3->GetPlayerStatus(), status_before);
  EXPECT_EQ(slimp3->GetCurrentStatus(), current_before);
  EXPECT_EQ(slimp3->GetCurrentVolume(), "50");
}

}  // namespace
}  // namespace kvo
