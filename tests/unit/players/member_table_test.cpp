/*
 * Checks how a player's members are found and called by name. FindMember picks an entry by name
 * and kind of call, in any letter case; CallMember goes from the name to the call on a player,
 * checking the argument count and converting the arguments on the way. Failures come as VbError,
 * which ErrorNumberOf turns into a number so that a test can compare it. RecordingPlayer keeps the
 * converted arguments, which shows both what arrived and that a refused call never reached the
 * member.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/vb_error.h"
#include "players/basic_player.h"
#include "players/player_members.h"
#include "players/player_registry.h"
#include "players/player_services.h"
#include "remote_protocol/members.h"

namespace kvo {
namespace {

// Records what reaches the two members that take a converted argument.
class RecordingPlayer final : public WithJukeboxCommands<BasicPlayer> {
 public:
  RecordingPlayer() : WithJukeboxCommands(PlayerType::Winamp, ".m3u") {}
  void SetVolume(std::int16_t level) override { volume = level; }
  void PlayPlaylistItem(std::int16_t item) override { played_item = item; }
  void LoadPlaylist(const std::string& name) override { loaded = name; }
  // No test passes -1, so finding it later means that the member did not run.
  std::int16_t volume = -1;
  std::int16_t played_item = -1;
  std::string loaded;
};

// Gives 0 when the call returns normally. An exception of another type is not caught and fails the
// test.
std::int32_t ErrorNumberOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const VbError& error) {
    return error.Number();
  }
  return 0;
}

TEST(MemberTable, EveryMemberOfTheSetIsFoundWhateverTheLetterCase) {
  const std::vector<std::string> methods = {
      "GetPlayerInfo", "SetPlayerInfo", "GetPlayerStatus", "SetPlayerStatus", "GetPlaylistStatus",
      "SetPlaylistStatus", "GetCurrentStatus", "SetCurrentStatus", "GetCurrentVolume", "SetCurrentVolume",
      "Init", "LoadPlayer", "UnloadPlayer", "LoadPlaylist", "SavePlaylist", "ClearPlaylist", "PlaylistAddTop",
      "PlaylistAddBottom", "PlaylistAddNext", "PlayPlaylist", "PlayPlaylistItem", "PlayPlayer", "PausePlayer",
      "StopPlayer", "NextTrack", "PrevTrack", "ShufflePlaylist", "LoopPlaylist", "PlayerMuteToggle", "VolumeUp",
      "VolumeDown", "SetVolume", "ExplodeAlbum", "CondenseAlbum", "PreviewPlaylist", "AlternateChanger",
      "OptimizeChanger", "AwakenPlayer", "SleepPlayer", "PlayerMode", "SetSpeaker", "SetSpeaker1", "SetSpeaker2",
      "Custom1", "Custom2", "Search", "SendXap", "QueryCurrentInfo", "QueryNextTrack", "SlimClient"};
  const std::vector<std::string> read_write = {"Available", "Name", "Icon", "Handle", "index", "StopCount",
                                               "PlaylistType", "ExecutableFile"};
  for (const std::string& name : methods) {
    // The lower-case spelling must lead to the entry that carries the mixed-case name, so the
    // table's own spelling is what comes back.
    for (const std::string& spelling : {name, ToLowerAscii(name)}) {
      const MemberEntry* entry = FindMember(spelling, MemberCall::Method);
      ASSERT_NE(entry, nullptr) << spelling;
      EXPECT_EQ(entry->name, name);
      EXPECT_EQ(FindMember(spelling, MemberCall::PropertyPut), nullptr) << spelling;
    }
  }
  // A property that can be read and written has two entries, one for each kind of call, and each
  // is looked up separately.
  for (const std::string& name : read_write) {
    EXPECT_NE(FindMember(ToLowerAscii(name), MemberCall::PropertyGet), nullptr) << name;
    EXPECT_NE(FindMember(name, MemberCall::PropertyPut), nullptr) << name;
  }
  for (const char* read_only : {"ID", "PlaylistIndex"}) {
    EXPECT_NE(FindMember(read_only, MemberCall::PropertyGet), nullptr);
    EXPECT_EQ(FindMember(read_only, MemberCall::PropertyPut), nullptr);
  }
  // The lists above must cover the whole table: 50 methods, 8 properties with two entries each and
  // 2 that can only be read make 68. A member added to the table without being added here fails
  // this line.
  EXPECT_EQ(AllMembers().size(), methods.size() + 2 * read_write.size() + 2);
}

// The server calls the members the wire names on its player by name: each
// that reaches a player is a method of the set, spelt alike, taking the
// argument where the wire carries one.
TEST(MemberTable, EveryWireMemberAPlayerPerformsIsAMethodWithItsArgument) {
  for (const remote::Member& member : remote::kMembers) {
    if (member.performed != remote::Performed::kStatus && !member.Forwarded()) continue;  // the server's own
    const MemberEntry* entry = FindMember(member.name, MemberCall::Method);
    ASSERT_NE(entry, nullptr) << member.name;
    EXPECT_EQ(entry->name, member.name);
    EXPECT_EQ(entry->call, MemberCall::Method) << member.name;
    // A wire member carries one argument or none, so the method may not ask for more.
    EXPECT_EQ(entry->argument_count, member.argument ? 1 : 0) << member.name;
  }
}

TEST(MemberTable, UnknownNamesAndWrongCallsFailWith438) {
  RecordingPlayer player;
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "Frobnicate", MemberCall::Method, {}); }), kErrNoSuchMember);
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "", MemberCall::PropertyGet, {}); }), kErrNoSuchMember);
  // ID exists but can only be read. Writing it gives the same number as a name nobody knows, and
  // so does reading or writing a method as if it were a property, as the next two calls do.
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "ID", MemberCall::PropertyPut, {Variant("9")}); }),
            kErrNoSuchMember);
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "PlayPlayer", MemberCall::PropertyGet, {}); }),
            kErrNoSuchMember);
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "PlayPlayer", MemberCall::PropertyPut, {Variant("1")}); }),
            kErrNoSuchMember);
  // A member of another kind only.
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "QueryCurrentInfo", MemberCall::Method, {Variant(true)}); }),
            kErrNoSuchMember);
}

TEST(MemberTable, ArgumentCountsAreCheckedBeforeTheMemberRuns) {
  RecordingPlayer player;
  // Too few arguments and too many have different numbers. The volume still at -1 shows that the
  // count was checked before the member ran.
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "SetVolume", MemberCall::Method, {}); }),
            kErrArgumentNotOptional);
  EXPECT_EQ(player.volume, -1);
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "PlayPlayer", MemberCall::Method, {Variant("x")}); }),
            kErrWrongArgumentCount);
  // The value of a property put counts as its argument, so a put without one is a missing
  // argument.
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "Name", MemberCall::PropertyPut, {}); }),
            kErrArgumentNotOptional);
}

TEST(MemberTable, ArgumentsAreConvertedToTheMembersTypes) {
  RecordingPlayer player;
  // The text "40" reaches SetVolume as the 16-bit number 40.
  CallMember(player, "setvolume", MemberCall::Method, {Variant("40")});
  EXPECT_EQ(player.volume, 40);
  CallMember(player, "PlayPlaylistItem", MemberCall::Method, {Variant(2.5)});
  EXPECT_EQ(player.played_item, 2);  // halves go to the even neighbour
  // Conversion also goes the other way: a number given to a member that takes text arrives as its
  // digits.
  CallMember(player, "LoadPlaylist", MemberCall::Method, {Variant(std::int16_t{7})});
  EXPECT_EQ(player.loaded, "7");
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "SetVolume", MemberCall::Method, {Variant("loud")}); }),
            kErrTypeMismatch);
  // 40000 is a number but above 32767, the most 16 bits hold, so it is an overflow, where "loud"
  // is a type mismatch.
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "SetVolume", MemberCall::Method, {Variant("40000")}); }),
            kErrOverflow);
  // Still the 40 of the first call: both failures came before the member was called.
  EXPECT_EQ(player.volume, 40);
}

TEST(MemberTable, PropertiesAnswerWithTheirOwnTypes) {
  RecordingPlayer player;
  CallMember(player, "StopCount", MemberCall::PropertyPut, {Variant("5")});
  // 70000 does not fit 16 bits, so this also shows that the handle is kept in 32.
  CallMember(player, "HANDLE", MemberCall::PropertyPut, {Variant("70000")});
  CallMember(player, "available", MemberCall::PropertyPut, {Variant("True")});
  CallMember(player, "Name", MemberCall::PropertyPut, {Variant(std::int32_t{7})});
  EXPECT_EQ(CallMember(player, "stopcount", MemberCall::PropertyGet, {}), Variant(std::int16_t{5}));
  EXPECT_EQ(CallMember(player, "Handle", MemberCall::PropertyGet, {}), Variant(std::int32_t{70000}));
  EXPECT_EQ(CallMember(player, "Available", MemberCall::PropertyGet, {}), Variant(true));
  EXPECT_EQ(CallMember(player, "name", MemberCall::PropertyGet, {}), Variant("7"));
  // The ID is the type code as text, and RecordingPlayer is built as a Winamp, whose code is 2.
  EXPECT_EQ(CallMember(player, "ID", MemberCall::PropertyGet, {}), Variant("2"));
  // A method call without arguments reads a property, as a late-bound call does.
  EXPECT_EQ(CallMember(player, "Name", MemberCall::Method, {}), Variant("7"));
  // With an argument the same call is refused; it is not taken as a write to the property.
  EXPECT_EQ(ErrorNumberOf([&] { CallMember(player, "Name", MemberCall::Method, {Variant("x")}); }),
            kErrWrongArgumentCount);
}

TEST(MemberTable, SetPropertyConversionsFollowThePropertyName) {
  struct Case {
    const char* property;
    Variant value;
    Variant expected;
  };
  // The name alone, in any letter case, decides the type: Available becomes a boolean, Handle a
  // 32-bit number, index and StopCount 16-bit ones. The other names here become text, even one
  // that is no property, and an empty value becomes "".
  const std::vector<Case> cases = {
      {"Available", Variant("1"), Variant(true)},
      {"AVAILABLE", Variant("False"), Variant(false)},
      {"available", Variant(std::int16_t{0}), Variant(false)},
      {"Handle", Variant("123456"), Variant(std::int32_t{123456})},
      {"index", Variant("3"), Variant(std::int16_t{3})},
      {"Index", Variant(2.5), Variant(std::int16_t{2})},
      {"StopCount", Variant("5"), Variant(std::int16_t{5})},
      {"Name", Variant(std::int32_t{7}), Variant("7")},
      {"Icon", Variant(true), Variant("True")},
      {"PlaylistType", Variant(), Variant("")},
      {"NoSuchProperty", Variant(1.5), Variant("1.5")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertPropertyValue(c.property, c.value), c.expected) << c.property;
  }
  EXPECT_EQ(ErrorNumberOf([] { ConvertPropertyValue("Available", Variant("maybe")); }), kErrTypeMismatch);
  // 99999 is above 32767, so it overflows the 16-bit index, though it would fit the 32-bit Handle.
  EXPECT_EQ(ErrorNumberOf([] { ConvertPropertyValue("index", Variant("99999")); }), kErrOverflow);
}

}  // namespace
}  // namespace kvo
