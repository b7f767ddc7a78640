#include "server/player_table.h"

#include <exception>

#include "common/trap.h"
#include "common/variant.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "common/text.h"
#include "players/player_registry.h"
#include "server/homeseer.h"
#include "server/pending_reply.h"

namespace kvo::server {
namespace {

[[noreturn]] void ThrowSubscript() { throw VbError(kErrSubscript, "Subscript out of range"); }

}  // namespace

PlayerTable::~PlayerTable() = default;

Player* PlayerTable::At(int slot) const noexcept { return IsSlot(slot) ? gPlayers[slot].get() : nullptr; }

std::shared_ptr<Player> PlayerTable::Hold(int slot) const noexcept {
  return IsSlot(slot) ? gPlayers[slot] : nullptr;
}

void PlayerTable::Empty(int slot) noexcept {
  if (IsSlot(slot)) gPlayers[slot].reset();
}

void PlayerTable::Put(int slot, PlayerType type) {
  if (!IsSlot(slot)) ThrowSubscript();
  gPlayers[slot].reset();  // the old player closes its program before the new one exists
  gPlayers[slot] = CreatePlayer(type, context_);
}

void PlayerTable::PutDefault(int slot, PlayerType type) { Put(slot, type); }

void PlayerTable::Step(const char* procedure, const auto& step) noexcept {
  RunTrapped(step, [&](const std::exception& error) noexcept {
    try {
      pending_.Append(std::string("; ") + procedure + " " + error.what());
    } catch (...) {
    }
  });
}

void PlayerTable::DefinePlayers(std::string_view count_list) {
  const std::vector<std::string> parts = Split(count_list, "|");
  for (int t = 0; t < kPlayerTypeCount; ++t) {
    Step("DefinePlayers", [&] {
      if (static_cast<std::size_t>(t) >= parts.size()) ThrowSubscript();
      gPlayerCount[t] = ToInteger(Variant(parts[t]));
    });
  }
  int offset = 0;

  // CDJ.
  if (gPlayerCount[0] > 0) {
    gFirstCDJ = 0;
    for (int s = 0; s < gPlayerCount[0]; ++s) Step("DefinePlayers", [&] { Put(s, PlayerType::CDJ); });
    Step("DefinePlayers", [&] { GetCDJNames(); });
    for (int s = 0; s < gPlayerCount[0] && IsSlot(s); ++s) {
      if (gPlayerElsewhere[s].empty() && !gSlinkeInitialized && gSlinkeServerInstalled) {
        Step("DefinePlayers", [&] { SetUpSlinke(); });
        break;
      }
    }
    offset = gPlayerCount[0];
  } else {
    gFirstCDJ = -1;
  }

  // Kinds the server does not host: their slots are emptied.
  const auto skip = [&](int count, int& first) {
    if (count > 0) {
      first = offset;
      for (int s = offset; s < offset + count; ++s) Step("DefinePlayers", [&] {
          if (!IsSlot(s)) ThrowSubscript();
          Empty(s);
        });
      offset += count;
    } else {
      first = -1;
    }
  };
  // Winamp and WMP: a new object per slot, then the slot's set-up.
  const auto host = [&](int count, int& first, PlayerType type) {
    if (count > 0) {
      first = offset;
      for (int s = offset; s < offset + count; ++s) {
        // Two steps: a slot the table lacks fails in both, and each failure
        // is reported on its own.
        Step("DefinePlayers", [&] { Put(s, type); });
        Step("DefinePlayers", [&] {
          if (type == PlayerType::Winamp) {
            GetWinampName(s);
          } else {
            GetWMPName(s);
          }
        });
      }
      offset += count;
    } else {
      first = -1;
    }
  };
  skip(gPlayerCount[1], gFirstAudrey);
  host(gPlayerCount[2], gFirstWinamp, PlayerType::Winamp);
  host(gPlayerCount[3], gFirstWMP, PlayerType::WMP);
  skip(gPlayerCount[4], gFirstSliMP3);
  skip(gPlayerCount[5], gFirstCustom);

  gPlayerTotal = offset;
  gMaxPlayer = offset > 0 ? offset - 1 : 0;
  // Players of an earlier, larger configuration are released too: nothing
  // would command or unload them any more.
  for (int s = offset < 0 ? 0 : offset; s < kSlotCount; ++s) Empty(s);
}

void PlayerTable::SetPlayerElsewhere(int slot, const std::string& exe) {
  if (!IsSlot(slot)) ThrowSubscript();
  gPlayerElsewhere[slot] = exe.empty() ? "yes" : "";
}

void PlayerTable::GetCDJNames() {
  for (int j = 0; j < gPlayerCount[0]; ++j) {
    const int s = gFirstCDJ + j;
    // A failing step is skipped without a message.
    RunTrapped(
        [&] {
          Player* player = At(s);
          if (player == nullptr) ThrowSubscript();
          player->SetName(j == 0 ? "CDJ" : "CDJ" + std::to_string(j + 1));
          player->SetHandle(0);
          player->SetIndex(static_cast<std::int16_t>(s));
          player->SetIcon("cdj.gif");
          player->SetAvailable(gPlayerEnabled[s]);
          player->SetExecutableFile(gExe[s]);
          SetPlayerElsewhere(s, gExe[s]);
        },
        [](const std::exception&) noexcept {});
  }
}

void PlayerTable::GetWinampName(int slot) {
  try {
    Player* player = At(slot);
    if (player == nullptr) ThrowSubscript();
    player->SetName("Winamp " + std::to_string(slot - gFirstWinamp + 1));
    player->SetIndex(static_cast<std::int16_t>(slot));
    player->SetIcon("Winamp.gif");
    player->SetHandle(0);
    player->SetAvailable(gPlayerEnabled[slot]);
    player->SetExecutableFile(gExe[slot]);
    SetPlayerElsewhere(slot, gExe[slot]);
    // A hosted slot attaches to a Winamp window of class "kvoMusic" & index
    // that is already open: the window search joins with the server build of
    // the Winamp driver; until then Handle stays 0.
  } catch (const std::exception& error) {
    hs_.ReportError("kvoMusic", "GetWinampName 0", error.what());
  }
}

void PlayerTable::GetWMPName(int slot) {
  try {
    Player* player = At(slot);
    if (player == nullptr) ThrowSubscript();
    // The program path first: setting index attaches the control only when
    // the path is already set.
    player->SetExecutableFile(gExe[slot]);
    player->SetName("WMP " + std::to_string(slot - gFirstWMP + 1));
    player->SetIcon("wmp.gif");
    player->SetAvailable(gPlayerEnabled[slot]);
    player->SetIndex(static_cast<std::int16_t>(slot));
    SetPlayerElsewhere(slot, gExe[slot]);
  } catch (const std::exception& error) {
    hs_.ReportError("kvoMusic", "GetWMPName 0", error.what());
  }
}

void PlayerTable::SetUpSlinke() {
  // Loading the Slink-e form and Slinkx_Init join with the server build of the
  // jukebox driver; no Slink-e control is configured before that.
}

}  // namespace kvo::server
