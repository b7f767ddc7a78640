#include "runtime/slots/slot_table.h"

#include "common/vb.h"
#include "players/player.h"
#include "players/player_registry.h"
#include "runtime/host_log.h"
#include "runtime/settings/get_ini.h"
#include "runtime/winamp/player_windows.h"

namespace kvo::runtime {
namespace {

const char* const kTypeNames[kPlayerTypeCount] = {"CDJ", "Audrey", "Winamp", "WMP", "SliMP3", "Custom"};

// A count as the setup window stores it; text that is no number reads as 0.
std::int16_t ReadCount(RuntimeState& state, int type) {
  const std::string text = ReadSetting(state, std::string("PlayerCount") + kTypeNames[type], "0");
  if (!IsNumeric(text)) return 0;
  try {
    return ToInteger(Variant(text));
  } catch (const std::exception&) {
    return 0;
  }
}

// The set-ups of each player kind, in type order. Each names the work its
// kind's driver does; until that driver exists the slot keeps the object as
// created.
void GetAudreyNames(RuntimeState&) {}
void LoadSliMP3Players(RuntimeState&) {}
void ConnectRemotePlayers(RuntimeState&) {}
void LoadWMPForm(RuntimeState&) {}

}  // namespace

std::string PlayerKey(int type, int n) {
  const bool always_numbered = type == static_cast<int>(PlayerType::Winamp) || type == static_cast<int>(PlayerType::WMP);
  if (n == 1 && !always_numbered) return kTypeNames[type];
  return kTypeNames[type] + std::to_string(n);
}

void FillPlayerSlots(RuntimeState& state) {
  for (int type = 0; type < kPlayerTypeCount; ++type) state.FirstSlot(type) = -1;
  int slot = 0;
  std::string count_text;
  bool cut_logged = false;
  for (int type = 0; type < kPlayerTypeCount; ++type) {
    const std::int16_t count = ReadCount(state, type);
    state.gPlayerCount[type] = count;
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
      if (n == 1) state.FirstSlot(type) = static_cast<std::int16_t>(slot);
      TrapAndLog(state, "GetIni", [&] {
        state.gPlayers[slot] = CreatePlayer(static_cast<PlayerType>(type), state.PlayerContextOf());
        const std::string key = PlayerKey(type, n);
        state.gPlayerEnabled[slot] = ReadSetting(state, key, "0") == "1";
        state.gExe[slot] = ReadSetting(state, key + "Exe", "");
      });
      ++slot;
    }
  }
  state.gPlayerTotal = static_cast<std::int16_t>(slot);
  state.gMaxPlayer = static_cast<std::int16_t>(slot > 0 ? slot - 1 : 0);
  state.gPlayerCountList = count_text.substr(1);
  for (int stale = slot; stale < kSlotCount; ++stale) {
    state.gPlayers[stale].reset();
    state.gPlayerEnabled[stale] = false;
    state.gExe[stale].clear();
  }
  if (slot == 0) {
    TrapAndLog(state, "GetIni",
               [&] { state.gPlayers[0] = CreatePlayer(PlayerType::Winamp, state.PlayerContextOf()); });
  }
}

void SetUpPlayerSlots(RuntimeState& state) {
  for (int slot = 0; slot <= state.gMaxPlayer; ++slot) state.gRemoteServer[slot].clear();
  for (const auto set_up : {GetCDJNames, GetAudreyNames, GetWinampNames, GetWMPNames, LoadSliMP3Players,
                            GetCustomNames}) {
    TrapAndLog(state, "GetIni", [&] { set_up(state); });
  }
  SkipOnError([&] { ConnectRemotePlayers(state); });
  SkipOnError([&] { state.gDefaultPlayer = FindDefaultPlayer(state, ReadSetting(state, "DefaultPlayer", "")); });
  if (state.gPlayerCount[static_cast<int>(PlayerType::Winamp)] >= 1) {
    const int first = state.gFirstWinamp;
    for (int slot = first; slot >= 0 && slot < first + state.gPlayerCount[2] && slot < kSlotCount; ++slot) {
      SkipOnError([&] {
        if (state.gPlayers[slot] && state.gPlayers[slot]->Handle() != 0) state.gPlayers[slot]->LoadPlayer();
      });
    }
  }
  if (state.gPlayerCount[static_cast<int>(PlayerType::WMP)] >= 1) {
    const int first = state.gFirstWMP;
    for (int slot = first; slot >= 0 && slot < first + state.gPlayerCount[3] && slot < kSlotCount; ++slot) {
      if (state.gPlayerEnabled[slot] && state.gRemoteServer[slot].empty()) {
        SkipOnError([&] { LoadWMPForm(state); });
        break;
      }
    }
  }
}

std::int16_t FindDefaultPlayer(const RuntimeState& state, const std::string& name) {
  for (int slot = 0; slot <= state.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (state.gPlayers[slot] && state.gPlayers[slot]->Name() == name) return static_cast<std::int16_t>(slot);
  }
  return 0;
}

}  // namespace kvo::runtime
