#include "server/player_table.h"

#include <gtest/gtest.h>

#include "server/server_state.h"

namespace kvo::server {
namespace {

struct TableCase {
  const char* counts;
  std::vector<std::string> names;  // per slot 0..: the player's Name, "" for an empty slot
  int first_cdj, first_audrey, first_winamp, first_wmp, first_slimp3, first_custom;
  int total, max_player;
};

TEST(PlayerTable, DefinePlayersAssignsTypesToConsecutiveSlots) {
  const std::vector<TableCase> cases = {
      {"1|0|2|1|0|0", {"CDJ", "Winamp 1", "Winamp 2", "WMP 1"}, 0, -1, 1, 3, -1, -1, 4, 3},
      {"0|1|1|0|0|0", {"", "Winamp 1"}, -1, 0, 1, -1, -1, -1, 2, 1},
      {"0|0|0|0|0|0", {}, -1, -1, -1, -1, -1, -1, 0, 0},
      {"2|0|0|1|1|1", {"CDJ", "CDJ2", "WMP 1", "", ""}, 0, -1, -1, 2, 3, 4, 5, 4},
  };
  for (const TableCase& c : cases) {
    ServerState state;
    state.players.DefinePlayers(c.counts);
    const SlotTable& t = state.slots;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const std::string expected = slot < static_cast<int>(c.names.size()) ? c.names[slot] : "";
      const Player* player = t.Find(slot);
      EXPECT_EQ(player ? player->Name() : "", expected) << c.counts << " slot " << slot;
      if (player) {
        EXPECT_EQ(player->index(), slot) << c.counts;
      }
    }
    EXPECT_EQ(t.gFirstCDJ, c.first_cdj) << c.counts;
    EXPECT_EQ(t.gFirstAudrey, c.first_audrey) << c.counts;
    EXPECT_EQ(t.gFirstWinamp, c.first_winamp) << c.counts;
    EXPECT_EQ(t.gFirstWMP, c.first_wmp) << c.counts;
    EXPECT_EQ(t.gFirstSliMP3, c.first_slimp3) << c.counts;
    EXPECT_EQ(t.gFirstCustom, c.first_custom) << c.counts;
    EXPECT_EQ(t.gPlayerTotal, c.total) << c.counts;
    EXPECT_EQ(t.gMaxPlayer, c.max_player) << c.counts;
    EXPECT_EQ(state.pending.Text(), "") << c.counts;
  }
}

TEST(PlayerTable, PropertiesAndHostedSlots) {
  ServerState state;
  state.slots.gExe[0] = "//den/cdj";
  state.slots.gExe[1] = "//den/winamp";
  state.players.DefinePlayers("1|0|1|1|0|0");
  const SlotTable& t = state.slots;
  EXPECT_EQ(t.Find(0)->Icon(), "cdj.gif");
  EXPECT_EQ(t.Find(1)->Icon(), "Winamp.gif");
  EXPECT_EQ(t.Find(2)->Icon(), "wmp.gif");
  EXPECT_EQ(t.Find(1)->ExecutableFile(), "//den/winamp");
  EXPECT_FALSE(t.Find(1)->Available());
  EXPECT_EQ(state.players.gPlayerElsewhere[0], "");
  EXPECT_EQ(state.players.gPlayerElsewhere[1], "");
  EXPECT_EQ(state.players.gPlayerElsewhere[2], "yes");
}

TEST(PlayerTable, BadCountsKeepTheirPreviousValuesAndAreReported) {
  ServerState state;
  state.players.DefinePlayers("1|0|2|1|0|0");
  state.players.DefinePlayers("0|x|1");
  const SlotTable& t = state.slots;
  // CDJ 0, Audrey kept at 0, Winamp 1, WMP kept at 1, the rest kept at 0.
  EXPECT_EQ(t.gPlayerCount, (std::array<std::int16_t, kPlayerTypeCount>{0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(t.Find(0)->Name(), "Winamp 1");
  EXPECT_EQ(t.Find(1)->Name(), "WMP 1");
  EXPECT_EQ(t.Find(2), nullptr);  // released with the smaller table
  EXPECT_EQ(state.pending.Text(),
            "; DefinePlayers Type mismatch; DefinePlayers Subscript out of range; DefinePlayers Subscript out of "
            "range; DefinePlayers Subscript out of range");
}

TEST(PlayerTable, NoPlayerBeyondTheLastSlot) {
  // Each attempt is reported twice: the new object, then the slot's set-up.
  struct Row {
    const char* counts;
    const char* pending;
  };
  const Row rows[] = {
      {"0|0|22|0|0|0", "; DefinePlayers Subscript out of range[kvoMusic: GetWinampName 0 Subscript out of range]"},
      {"0|0|20|2|0|0", "; DefinePlayers Subscript out of range[kvoMusic: GetWMPName 0 Subscript out of range]"},
  };
  for (const Row& row : rows) {
    ServerState state;
    state.players.DefinePlayers(row.counts);
    EXPECT_NE(state.slots.Find(20), nullptr) << row.counts;
    EXPECT_EQ(state.pending.Text(), row.pending) << row.counts;
    EXPECT_EQ(state.slots.gPlayerTotal, 22) << row.counts;
  }
}

}  // namespace
}  // namespace kvo::server
