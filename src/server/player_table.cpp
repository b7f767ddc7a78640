#include "server/player_table.h"

#include <exception>

#include "common/text.h"
#include "common/trap.h"
#include "common/variant.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/winmsg/winmsg.h"
#include "players/cdj/jukebox_link.h"
#include "players/player_registry.h"
#include "players/winamp/winamp_format.h"
#include "server/homeseer.h"
#include "server/pending_reply.h"

namespace kvo::server {

PlayerTable::PlayerTable(SlotTable& slots, PendingReply& pending, Homeseer& hs, cdj::JukeboxLink* jukebox) noexcept
    : slots_(slots), pending_(pending), hs_(hs), jukebox_(jukebox) {
  slots_.gMaxPlayer = 0;  // the server's table starts as one of a single slot
}

void PlayerTable::SetUpSlot(int slot, PlayerType type, int ordinal) noexcept {
  const PlayerKind& kind = KindOf(type);
  RunTrapped(
      [&] {
        slots_.SetUp(slot, type, ordinal);
        SetPlayerElsewhere(slot, slots_.gExe[slot]);
        if (!gPlayerElsewhere[slot].empty()) return;
        // The program a server before this one left for the slot (killed
        // while it started one), before a load starts another.
        SlotRequests& requests = slots_.Services().slots;
        requests.MeetProgramLeftBehind(static_cast<std::int16_t>(slot));
        // A hosted Winamp takes the window of its class, its own program's
        // when there are two.
        if (type != PlayerType::Winamp) return;
        if (const winmsg::Hwnd window = requests.FindSlotWindow(static_cast<std::int16_t>(slot))) {
          slots_.At(slot).SetHandle(window);
        }
      },
      [&](const std::exception& error) noexcept {
        if (!kind.set_up_trap.empty()) hs_.ReportError("kvoMusic", kind.set_up_trap, error.what());
      });
}

void PlayerTable::SetUpSlotAgain(int slot) noexcept {
  for (const PlayerKind& kind : PlayerKinds()) {
    const int first = slots_.FirstSlot(static_cast<int>(kind.type));
    const int count = slots_.gPlayerCount[static_cast<int>(kind.type)];
    if (kind.hosted_by_server && first >= 0 && slot >= first && slot < first + count) {
      return SetUpSlot(slot, kind.type, slot - first);
    }
  }
}

void PlayerTable::DefinePlayers(std::string_view count_list) {
  const std::vector<std::string> parts = Split(count_list, "|");
  for (int t = 0; t < kPlayerTypeCount; ++t) {
    TrapToReply(pending_, "DefinePlayers", [&] {
      if (static_cast<std::size_t>(t) >= parts.size()) throw VbError(kErrSubscript, "Subscript out of range");
      slots_.gPlayerCount[t] = ToInteger(Variant(parts[t]));
    });
  }
  int offset = 0;
  for (const PlayerKind& kind : PlayerKinds()) {
    const int type = static_cast<int>(kind.type);
    const int count = slots_.gPlayerCount[type];
    if (count <= 0) {
      slots_.FirstSlot(type) = -1;
      continue;
    }
    slots_.FirstSlot(type) = static_cast<std::int16_t>(offset);
    for (int s = offset; s < offset + count; ++s) {
      if (kind.hosted_by_server) {
        // Two steps: a slot the table lacks fails in both, and each failure
        // is reported on its own.
        TrapToReply(pending_, "DefinePlayers", [&] { slots_.Put(s, kind.type); });
        SetUpSlot(s, kind.type, s - offset);
      } else {
        // Kinds the server does not host: their slots are emptied.
        TrapToReply(pending_, "DefinePlayers", [&] {
          SlotTable::CheckSlot(s);  // a slot the table lacks is reported
          slots_.Empty(s);
        });
      }
    }
    if (kind.type == PlayerType::CDJ) {
      for (int s = offset; s < offset + count && SlotTable::IsSlot(s); ++s) {
        if (gPlayerElsewhere[s].empty() && !SlinkeInitialized() && gSlinkeServerInstalled) {
          TrapToReply(pending_, "DefinePlayers", [&] { SetUpSlinke(); });
          break;
        }
      }
    }
    offset += count;
  }

  slots_.gPlayerTotal = static_cast<std::int16_t>(offset);
  slots_.gMaxPlayer = static_cast<std::int16_t>(offset > 0 ? offset - 1 : 0);
  // Players of an earlier, larger configuration are released too: nothing
  // would command or unload them any more.
  for (int s = offset < 0 ? 0 : offset; s < kSlotCount; ++s) slots_.Empty(s);
}

void PlayerTable::SetPlayerElsewhere(int slot, const std::string& exe) {
  SlotTable::CheckSlot(slot);
  gPlayerElsewhere[slot] = exe.empty() ? "yes" : "";
}

bool PlayerTable::SlinkeInitialized() const noexcept { return jukebox_ != nullptr && jukebox_->Initialized(); }

void PlayerTable::SetUpSlinke() {
  // Loads the control's window and sets it up (which sets the link's flag).
  if (jukebox_ != nullptr) jukebox_->EnsureInitialized();
}

}  // namespace kvo::server
