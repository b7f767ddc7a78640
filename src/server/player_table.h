#pragma once

// The server's set-up of the shared slot table (players/slot_table.h) from
// the per-type counts and the program paths of the configuration message.
// Only the kinds the server hosts get objects; a slot is hosted here when its
// program path names this computer. Host thread only.

#include <array>
#include <string>
#include <string_view>

#include "players/slot_table.h"

namespace kvo::cdj {
class JukeboxLink;
}

namespace kvo::server {

class Homeseer;
class PendingReply;

class PlayerTable {
 public:
  // `jukebox`: the link the first local CDJ slot sets up; none: no set-up.
  PlayerTable(SlotTable& slots, PendingReply& pending, Homeseer& hs, cdj::JukeboxLink* jukebox = nullptr) noexcept;
  PlayerTable(const PlayerTable&) = delete;
  PlayerTable& operator=(const PlayerTable&) = delete;

  // Builds the table from six counts joined by "|" in type order. Each step
  // is trapped on its own: a failure adds "; DefinePlayers " and its
  // description to the pending reply text and the next step runs, so a
  // missing or non-numeric count leaves that type's count as it was. Slots
  // from the new total up are emptied.
  void DefinePlayers(std::string_view count_list);

  // The slot's set-up again, as a player asks for it after it started its
  // program: a Winamp slot hosted here finds its window. Reported as the
  // kind's set-up is.
  void SetUpSlotAgain(int slot) noexcept;

  // "yes" when the program path is empty (the slot is not hosted here).
  void SetPlayerElsewhere(int slot, const std::string& exe);

  // Set by the program's start-up: whether the Slink-e control is configured.
  bool gSlinkeServerInstalled = false;

  std::array<std::string, kSlotCount> gPlayerElsewhere;

 private:
  // One slot's set-up from its kind's row; a failure is reported under the
  // kind's set-up text, or skipped where the kind has none.
  void SetUpSlot(int slot, PlayerType type, int ordinal) noexcept;
  void SetUpSlinke();
  // The jukebox link's Slink-e control has been set up.
  bool SlinkeInitialized() const noexcept;

  SlotTable& slots_;
  PendingReply& pending_;
  Homeseer& hs_;
  cdj::JukeboxLink* jukebox_;
};

}  // namespace kvo::server
