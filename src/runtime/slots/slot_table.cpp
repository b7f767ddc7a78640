#include "runtime/slots/slot_table.h"

#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/path_text.h"
#include "common/text.h"
#include "common/vb.h"
#include "platform/host/host_application.h"
#include "players/audrey/audrey_names.h"
#include "players/basic_player.h"
#include "players/player.h"
#include "players/player_registry.h"
#include "runtime/device_commands.h"
#include "runtime/host_log.h"
#include "runtime/remote/remote_link.h"
#include "runtime/runtime_player_context.h"
#include "runtime/settings/settings_file.h"

namespace kvo::runtime {
namespace {

// A count as the setup window stores it; text that is no number reads as 0.
std::int16_t ReadCount(RuntimeState& state, const PlayerKind& kind) {
  const std::string text = ReadSetting(state, PlayerCountKey(kind), "0");
  if (!IsNumeric(text)) return 0;
  try {
    return ToInteger(Variant(text));
  } catch (const std::exception&) {
    return 0;
  }
}

bool LoadRemotePlayer(RuntimeState& state, std::int16_t slot) { return RemoteLinkOf(state).LoadRemotePlayer(slot); }

// The start-up of the kinds whose slots need more than their set-up: the
// Audrey names come from the sibling plug-in's settings file, the remote
// players from their servers.
void GetAudreyNames(RuntimeState& state) {
  TrapAndLog(state, "GetAudreyNames", [&] {
    kvo::GetAudreyNames(state.slots,
                        [&] { return HostObject(state).GetINISection(kAudreyNamesSection, kAudreyNamesFile); });
  });
}
void ConnectRemotePlayers(RuntimeState& state) {
  for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (!state.gRemoteServer[slot].empty()) return RemoteLinkOf(state).ConnectRemotePlayers();
  }
}

// What a slot's player is made from: its kind, its number among the slots of
// its kind, its enabled flag and its program path.
struct SlotSettings {
  PlayerType type = PlayerType::CDJ;
  int ordinal = 0;
  bool enabled = false;
  std::string exe;
  bool operator==(const SlotSettings&) const = default;
};

// What each slot's player was made from, as the table holds it; nothing for
// a slot without player or outside every kind's slots.
PerSlot<std::optional<SlotSettings>> SettingsOfSlots(const SlotTable& slots) {
  PerSlot<std::optional<SlotSettings>> settings;
  for (const PlayerKind& kind : PlayerKinds()) {
    slots.ForSlotsOf(kind.type, [&](int slot, int ordinal) {
      if (slots.Find(slot) != nullptr) {
        settings[slot] = SlotSettings{kind.type, ordinal, slots.gPlayerEnabled[slot], slots.gExe[slot]};
      }
    });
  }
  return settings;
}

// One host log line for a player that a reading of the settings replaces.
void LogMadeAnew(RuntimeState& state, int slot, bool had_settings, bool same_library) {
  const Player* player = state.slots.Find(slot);
  if (player == nullptr || !had_settings) return;
  SkipOnError([&] {
    hsWriteLog(state, kLogSource,
               player->Name() + " (slot " + std::to_string(slot) + ") is made anew: " +
                   (same_library ? "its settings changed" : "the library database changed"));
  });
}

// The hidden form whose controls the local media players drive.
void LoadWMPForm(RuntimeState& state) { state.PlayerContextOf().WmpForm().Load(); }

// What the slot holds, for the record of what the slots were given: a player
// keeps what it is given when its comeback (a local slot) or a forwarder that
// gives a restarted server its playlist again (a remote one) stands in front.
SlotHolder HolderOf(const RuntimeState& state, std::int16_t slot) {
  Player* player = state.slots.Find(slot);
  BasicPlayer* own = player != nullptr ? player->Kind() : nullptr;
  if (own == nullptr) return {};
  const PlayerKind& kind = KindOf(own->Type());
  const bool in_front = player != own;
  const bool keeps = in_front && (own->IsRemote() ? kind.resumes_on_server : kind.comes_back != Comeback::kNone);
  return {own->Type(), keeps, player->ExecutableFile()};
}

// What the slots were given before, against what they hold now: an entry no
// slot's player takes says so (SlotRecord::Settle); a slot made anew that
// has nothing to come back on holds nothing, and no playlist device names
// its player, nor a player the house no longer has.
void SettleWhatTheSlotsWereGiven(RuntimeState& state) {
  SlotRecord& record = state.PlayerContextOf().Record();
  record.Settle([&](std::int16_t slot) { return HolderOf(state, slot); });
  std::set<std::string> players;
  std::set<std::string> holding_nothing;
  for (std::int16_t slot = 0; slot < kSlotCount; ++slot) {
    const Player* player = state.slots.Find(slot);
    if (player == nullptr) continue;
    players.insert(player->Name());
    const SlotHolder holder = HolderOf(state, slot);
    if (!state.gSlotKept[slot] && holder.keeps && !record.Recall(slot, {*holder.kind, holder.program})) {
      holding_nothing.insert(player->Name());
    }
  }
  NoPlaylistDeviceNames(state, [&](const std::string& named) {
    return holding_nothing.contains(named) || !players.contains(named);
  });
}

void AttachWinampWindow(RuntimeState& state, int slot) {
  if (!state.gRemoteServer[slot].empty()) return;
  if (const winmsg::Hwnd window = state.PlayerContextOf().FindSlotWindow(static_cast<std::int16_t>(slot))) {
    state.slots.At(slot).SetHandle(window);
  }
}

// The set-up of every slot of a kind in slot order; a failing slot is skipped
// without a log line.
// A slot whose player a reading of the settings kept stands as it was set up.
void SetUpSlotsOf(RuntimeState& state, PlayerType type) {
  state.slots.ForSlotsOf(type, [&](int slot, int ordinal) {
    if (!state.gSlotKept[slot]) SkipOnError([&] { SetUpSlot(state, type, slot, ordinal); });
  });
}

}  // namespace

void FillPlayerSlots(RuntimeState& state) {
  SlotTable& slots = state.slots;
  const PerSlot<std::optional<SlotSettings>> before = SettingsOfSlots(slots);
  const bool same_library = state.gSlotsLibraryDatabase == state.settings.gLibraryDatabase;
  state.gSlotKept.fill(false);
  for (int type = 0; type < kPlayerTypeCount; ++type) slots.FirstSlot(type) = -1;
  int slot = 0;
  std::string count_text;
  bool cut_logged = false;
  for (const PlayerKind& kind : PlayerKinds()) {
    const int type = static_cast<int>(kind.type);
    const std::int16_t count = ReadCount(state, kind);
    slots.gPlayerCount[type] = count;
    count_text += "|" + std::to_string(count);
    if (count < 1) continue;
    for (int n = 1; n <= count; ++n) {
      if (slot >= kSlotCount) {
        if (!cut_logged) {
          hsWriteLog(state, kLogSource, "GetIni: more than 21 players configured; players above slot 20 are left out");
          cut_logged = true;
        }
        break;
      }
      if (n == 1) slots.FirstSlot(type) = static_cast<std::int16_t>(slot);
      TrapAndLog(state, "GetIni 1102", [&] {
        const std::string key = SlotSettingsKey(kind, n);
        const SlotSettings now{kind.type, n - 1, ReadSetting(state, key, "0") == "1", ReadSetting(state, key + "Exe", "")};
        if (same_library && before[slot] == now && slots.Find(slot) != nullptr) {
          state.gSlotKept[slot] = true;
        } else {
          LogMadeAnew(state, slot, before[slot].has_value(), same_library);
          slots.Put(slot, kind.type);
        }
        slots.gPlayerEnabled[slot] = now.enabled;
        slots.gExe[slot] = now.exe;
      });
      ++slot;
    }
  }
  slots.gPlayerTotal = static_cast<std::int16_t>(slot);
  slots.gMaxPlayer = static_cast<std::int16_t>(slot > 0 ? slot - 1 : 0);
  state.gPlayerCountList = count_text.substr(1);
  for (int stale = slot; stale < kSlotCount; ++stale) {
    slots.Empty(stale);
    slots.gPlayerEnabled[stale] = false;
    slots.gExe[stale].clear();
  }
  if (slot == 0) TrapAndLog(state, "GetIni 1103", [&] { slots.Put(0, PlayerType::Winamp); });
  state.gSlotsLibraryDatabase = state.settings.gLibraryDatabase;
}

void SetUpSlot(RuntimeState& state, PlayerType type, int slot, int ordinal) {
  state.slots.SetUp(slot, type, ordinal);
  CheckRemotePlayer(state, static_cast<std::int16_t>(slot), state.slots.gExe[slot]);
  if (!state.gRemoteServer[slot].empty()) return;
  // The program a run before left for the slot, before its comeback can start another.
  SkipOnError([&] { state.PlayerContextOf().MeetProgramLeftBehind(static_cast<std::int16_t>(slot)); });
  state.slots.ComeBack(slot, type);
}

void SetUpPlayerSlots(RuntimeState& state) {
  SlotTable& slots = state.slots;
  for (int slot = 0; slot <= slots.gMaxPlayer; ++slot) {
    if (!state.gSlotKept[slot]) state.gRemoteServer[slot].clear();
  }
  // One step a kind, in type-code order, each trapped on its own; a kind's
  // step is written here, not taken from its registry row (the Audrey and
  // Winamp steps do more than the row's set-up).
  static constexpr void (*kSetUps[])(RuntimeState&) = {
      +[](RuntimeState& s) { SetUpSlotsOf(s, PlayerType::CDJ); },
      +[](RuntimeState& s) { GetAudreyNames(s); },
      +[](RuntimeState& s) {
        SetUpSlotsOf(s, PlayerType::Winamp);
        s.slots.ForSlotsOf(PlayerType::Winamp, [&](int slot, int) {
          if (!s.gSlotKept[slot]) SkipOnError([&] { AttachWinampWindow(s, slot); });
        });
      },
      +[](RuntimeState& s) { SetUpSlotsOf(s, PlayerType::WMP); },
      +[](RuntimeState& s) { SetUpSlotsOf(s, PlayerType::SliMP3); },
      +[](RuntimeState& s) { SetUpSlotsOf(s, PlayerType::Custom); },
  };
  static_assert(std::size(kSetUps) == kPlayerTypeCount, "one set-up step for each kind");
  int place = 1901;  // one place per kind, in type order
  for (const auto set_up : kSetUps) TrapAndLog(state, "GetIni " + std::to_string(place++), [&] { set_up(state); });
  SkipOnError([&] { ConnectRemotePlayers(state); });
  SkipOnError([&] { state.gDefaultPlayer = FindDefaultPlayer(state, ReadSetting(state, "DefaultPlayer", "")); });
  slots.ForSlotsOf(PlayerType::Winamp, [&](int slot, int) {
    SkipOnError([&] {
      if (state.gSlotKept[slot]) return;
      if (Player* player = slots.Find(slot); player != nullptr && player->Handle() != 0) player->LoadPlayer();
    });
  });
  bool wmp_form_loaded = false;
  slots.ForSlotsOf(PlayerType::WMP, [&](int slot, int) {
    if (!wmp_form_loaded && slots.gPlayerEnabled[slot] && state.gRemoteServer[slot].empty()) {
      SkipOnError([&] { LoadWMPForm(state); });
      wmp_form_loaded = true;
    }
  });
  SkipOnError([&] { SettleWhatTheSlotsWereGiven(state); });
}

namespace {

// A player's name as the setup window's captions may spell it: blanks dropped, letters in one case.
std::string LooseName(std::string_view name) {
  std::string loose;
  for (const char c : name) {
    if (c != ' ') loose += LowerAscii(c);
  }
  return loose;
}

}  // namespace

std::int16_t FindDefaultPlayer(const RuntimeState& state, const std::string& name) {
  const auto find = [&](const auto& matches) -> std::optional<std::int16_t> {
    for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
      if (const Player* player = state.slots.Find(slot); player != nullptr && matches(player->Name())) {
        return static_cast<std::int16_t>(slot);
      }
    }
    return std::nullopt;
  };
  if (const auto exact = find([&](const std::string& player) { return player == name; })) return *exact;
  const std::string loose = LooseName(name);
  return find([&](const std::string& player) { return LooseName(player) == loose; }).value_or(0);
}

void CheckRemotePlayer(RuntimeState& state, std::int16_t slot, const std::string& exe) {
  const std::optional<std::string> computer = NetworkPathComputer(exe);
  if (!computer || exe.size() <= 2 + computer->size()) return;  // not a network path, or no folder on it
  if (!state.slots.gPlayerEnabled[slot]) return;
  const std::string host = ComputerNameKey(*computer);
  if (host == ComputerNameKey(state.settings.gLocalComputer)) return;
  state.gRemoteServer[slot] = host;
  state.gRemoteLoaded[slot] = LoadRemotePlayer(state, slot);
}

void GetWinampName(RuntimeState& state, std::int16_t slot) {
  TrapAndLog(state, KindOf(PlayerType::Winamp).set_up_trap, [&] {
    SetUpSlot(state, PlayerType::Winamp, slot, slot - state.slots.gFirstWinamp);
    AttachWinampWindow(state, slot);
  });
}

}  // namespace kvo::runtime
