#pragma once

// The server's table of 21 player slots, numbered as the plug-in numbers
// them, built from the per-type counts and the program paths of the
// configuration message. Only CDJ, Winamp and WMP players get objects; a slot
// is hosted here when its program path names this computer. Host thread only.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "players/player.h"

namespace kvo {
class PlayerContext;
}

namespace kvo::server {

class Homeseer;
class PendingReply;

inline constexpr int kSlotCount = 21;

class PlayerTable {
 public:
  PlayerTable(PlayerContext& context, PendingReply& pending, Homeseer& hs) noexcept
      : context_(context), pending_(pending), hs_(hs) {}
  ~PlayerTable();
  PlayerTable(const PlayerTable&) = delete;
  PlayerTable& operator=(const PlayerTable&) = delete;

  static bool IsSlot(int slot) noexcept { return slot >= 0 && slot < kSlotCount; }

  // The player of the slot, or null (empty slot or no such slot).
  Player* At(int slot) const noexcept;
  // The same, shared: a caller holds the player through a member call that
  // lets pending events run, in which the slot may be emptied or rebuilt.
  std::shared_ptr<Player> Hold(int slot) const noexcept;
  // Releases the slot's player (a released player closes its program).
  void Empty(int slot) noexcept;
  // A new player of the type with default properties (no program path).
  void PutDefault(int slot, PlayerType type);

  // Builds the table from six counts joined by "|" in type order. Each step
  // is trapped on its own: a failure adds "; DefinePlayers " and its
  // description to the pending reply text and the next step runs, so a
  // missing or non-numeric count leaves that type's count as it was. Slots
  // from the new total up are emptied.
  void DefinePlayers(std::string_view count_list);

  // "yes" when the program path is empty (the slot is not hosted here).
  void SetPlayerElsewhere(int slot, const std::string& exe);

  // Slot set-up of each type: name, icon, index, handle, availability and
  // program path.
  void GetCDJNames();
  void GetWinampName(int slot);
  void GetWMPName(int slot);

  // Set by the program's start-up: whether the Slink-e control is configured.
  bool gSlinkeServerInstalled = false;
  // The Slink-e control has been set up (at most once per run).
  bool gSlinkeInitialized = false;

  std::array<std::string, kSlotCount> gExe;
  std::array<std::string, kSlotCount> gPlayerElsewhere;
  std::array<bool, kSlotCount> gPlayerEnabled{};
  std::array<int, kPlayerTypeCount> gPlayerCount{};
  int gFirstCDJ = -1;
  int gFirstAudrey = -1;
  int gFirstWinamp = -1;
  int gFirstWMP = -1;
  int gFirstSliMP3 = -1;
  int gFirstCustom = -1;
  int gPlayerTotal = 0;
  int gMaxPlayer = 0;

 private:
  void Put(int slot, PlayerType type);
  void Step(const char* procedure, const auto& step) noexcept;
  void SetUpSlinke();

  PlayerContext& context_;
  PendingReply& pending_;
  Homeseer& hs_;
  std::array<std::shared_ptr<Player>, kSlotCount> gPlayers;
};

}  // namespace kvo::server
