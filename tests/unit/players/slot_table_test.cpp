// The slot table both programs share: one lookup with one error per fault,
// and the set-up of a slot from its kind's row.

#include "players/slot_table.h"

#include <gtest/gtest.h>

#include "common/vb_error.h"
#include "players/player_registry.h"
#include "players/remote_forwarder.h"

namespace kvo {
namespace {

// Runs the call and answers the number of the VbError it throws, or 0 when it returns normally, so
// one table can hold faults and successes alike. An exception of another type is not caught here
// and fails the test.
std::int32_t ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const VbError& error) {
    return error.Number();
  }
  return 0;
}

class SlotTableTest : public ::testing::Test {
 protected:
  // The table is built from the host, so host_ has to stay declared before slots_: members are
  // constructed in the order of their declaration. The computer's name set here is what makes the
  // "//htpc" path below a local one, whatever its case.
  SlotTableTest() : slots_(host_.Services(), host_) { host_.settings.gLocalComputer = "HTPC"; }

  StandalonePlayerHost host_;
  SlotTable slots_;
};

TEST_F(SlotTableTest, OneLookupWithOneErrorPerFault) {
  slots_.Put(2, PlayerType::CDJ);
  // Slots -1 and 21 lie outside the table, slot 4 lies within it but holds no player, and slot 2
  // was filled above.
  const struct {
    int slot;
    std::int32_t error;
  } cases[] = {{-1, kErrSubscript}, {21, kErrSubscript}, {4, kErrObjectNotSet}, {2, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { slots_.At(c.slot); }), c.error) << c.slot;
    // Where At throws, Find and Hold answer null, for a slot out of range as well as for an empty
    // one.
    EXPECT_EQ(slots_.Find(c.slot) != nullptr, c.error == 0) << c.slot;
    EXPECT_EQ(slots_.Hold(c.slot) != nullptr, c.error == 0) << c.slot;
  }
  EXPECT_EQ(ErrorOf([&] { slots_.Put(21, PlayerType::CDJ); }), kErrSubscript);
  try {
    slots_.At(5);
  } catch (const VbError& error) {
    EXPECT_STREQ(error.what(), "Object variable or With block variable not set");
  }
  slots_.Empty(2);
  EXPECT_EQ(slots_.Find(2), nullptr);
}

TEST_F(SlotTableTest, SetUpGivesTheKindsNamesIconsAndProperties) {
  // The ordinal counts from 0 among the slots of one kind, while the names count from 1: ordinal 0
  // gives "Winamp 1" and ordinal 2 gives "Custom3". The first CDJ carries no number, the second is
  // "CDJ2".
  const struct {
    PlayerType type;
    int ordinal;
    const char* name;
    const char* icon;
  } cases[] = {
      {PlayerType::CDJ, 0, "CDJ", "cdj.gif"}, {PlayerType::CDJ, 1, "CDJ2", "cdj.gif"}, {PlayerType::Winamp, 0, "Winamp 1", "Winamp.gif"}, {PlayerType::WMP, 1, "WMP 2", "wmp.gif"}, {PlayerType::Custom, 2, "Custom3", "Custom.gif"}, {PlayerType::Audrey, 0, "", ""},  // no set-up yet
  };
  for (const auto& c : cases) {
    // Each row puts a new player into the same slot, so the row without a set-up shows index 0 and
    // no name instead of what the row before left there.
    slots_.Put(7, c.type);
    slots_.gPlayerEnabled[7] = true;
    slots_.gExe[7] = "/opt/player";
    slots_.SetUp(7, c.type, c.ordinal);
    const Player& player = slots_.At(7);
    EXPECT_EQ(player.Name(), c.name);
    EXPECT_EQ(player.Icon(), c.icon);
    const bool set_up = !KindOf(c.type).set_up.empty();
    EXPECT_EQ(player.index(), set_up ? 7 : 0) << c.name;
    EXPECT_EQ(player.Available(), set_up) << c.name;
    EXPECT_EQ(player.ExecutableFile(), set_up ? "/opt/player" : "") << c.name;
  }
  // The settings key uses the ordinal as it is, so the player named "WMP 2" has the key "WMP1";
  // the Custom key carries no number even for ordinal 1.
  EXPECT_EQ(SlotSettingsKey(KindOf(PlayerType::WMP), 1), "WMP1");
  EXPECT_EQ(SlotSettingsKey(KindOf(PlayerType::Custom), 1), "Custom");
}

TEST_F(SlotTableTest, AProgramOnAnotherComputerPutsTheForwarderInFront) {
  // A path that begins with two slashes or two backslashes names a computer first, and a bare
  // "//den" is enough. It counts as remote only when that name is not the local computer's.
  const struct {
    const char* exe;
    bool remote;
  } cases[] = {{"//DEN/c/winamp.exe", true}, {"\\\\den\\c\\winamp.exe", true}, {"//den", true}, {"//htpc/c/winamp.exe", false}, {"/opt/winamp", false}, {"", false}};
  for (const auto& c : cases) {
    slots_.Put(0, PlayerType::Winamp);
    slots_.gExe[0] = c.exe;
    slots_.SetUp(0, PlayerType::Winamp, 0);
    slots_.SetUp(0, PlayerType::Winamp, 0);  // a second set-up keeps one forwarder
    auto* forwarder = dynamic_cast<RemoteForwarder*>(&slots_.At(0).Front());
    ASSERT_EQ(forwarder != nullptr, c.remote) << c.exe;
    if (forwarder != nullptr) {
      EXPECT_TRUE(forwarder->Kind()->IsRemote());
      EXPECT_EQ(dynamic_cast<RemoteForwarder*>(&forwarder->Kind()->Self()), forwarder);
    }
  }
}

}  // namespace
}  // namespace kvo
