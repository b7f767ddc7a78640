#include "runtime/winamp/player_windows.h"

#include <stdexcept>

#include "common/path_text.h"
#include "players/player.h"
#include "players/winamp/winamp_format.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
namespace {

constexpr std::size_t kMaxClassName = 254;

Player& PlayerIn(RuntimeState& state, int slot) {
  if (slot < 0 || slot >= kSlotCount) throw std::out_of_range("slot " + std::to_string(slot) + " is out of range");
  if (!state.gPlayers[slot]) throw std::runtime_error("slot " + std::to_string(slot) + " holds no player");
  return *state.gPlayers[slot];
}

// The slots of a type: first slot and count; none when the count is below 1.
template <class Body>
void ForSlotsOf(RuntimeState& state, PlayerType type, Body body) {
  const int count = state.gPlayerCount[static_cast<int>(type)];
  const int first = state.FirstSlot(static_cast<int>(type));
  if (count < 1 || first < 0) return;
  for (int slot = first; slot < first + count && slot < kSlotCount; ++slot) body(slot, slot - first);
}

// First or later player of a type: "CDJ", "CDJ2", ...
std::string NumberedName(const char* base, int i) { return i == 0 ? base : base + std::to_string(i + 1); }

void SetUpWinamp(RuntimeState& state, int slot, int i) {
  SkipOnError([&] { PlayerIn(state, slot).SetName("Winamp " + std::to_string(i + 1)); });
  SkipOnError([&] { PlayerIn(state, slot).SetIndex(static_cast<std::int16_t>(slot)); });
  SkipOnError([&] { PlayerIn(state, slot).SetIcon("Winamp.gif"); });
  SkipOnError([&] { PlayerIn(state, slot).SetHandle(0); });
  SkipOnError([&] { PlayerIn(state, slot).SetAvailable(state.gPlayerEnabled[slot]); });
  SkipOnError([&] { PlayerIn(state, slot).SetExecutableFile(state.gExe[slot]); });
  SkipOnError([&] { CheckRemotePlayer(state, static_cast<std::int16_t>(slot), state.gExe[slot]); });
}

void AttachWinampWindow(RuntimeState& state, int slot) {
  if (!state.gRemoteServer[slot].empty()) return;
  const winmsg::Desktop desktop = winmsg::Desktop::Default();
  const std::string class_name = winamp::WinampClassName(static_cast<std::int16_t>(slot));
  if (const winmsg::Hwnd window = desktop.FindWindow(class_name)) PlayerIn(state, slot).SetHandle(window);
}

// The remote link's load of a remote slot; the link is not part of the
// plug-in yet, so no slot is loaded.
bool LoadRemotePlayer(RuntimeState&, std::int16_t) { return false; }

}  // namespace

std::string GetWindowTextString(const winmsg::Desktop& desktop, winmsg::Hwnd hwnd) {
  return desktop.WindowText(hwnd);
}

std::string GetClassNameString(const winmsg::Desktop& desktop, winmsg::Hwnd hwnd) {
  std::string name = desktop.ClassName(hwnd);
  if (name.size() > kMaxClassName) name.resize(kMaxClassName);
  return name;
}

std::string FindWindowLike(const winmsg::Desktop& desktop, std::string_view class_prefix,
                           std::optional<std::string_view> title) {
  std::string result;
  for (const winmsg::Hwnd window : desktop.FindWindowsLike(class_prefix, title)) {
    if (!result.empty()) result += '\0';
    result += std::to_string(window);
  }
  return result;
}

void CheckRemotePlayer(RuntimeState& state, std::int16_t slot, const std::string& exe) {
  const std::optional<std::string> computer = NetworkPathComputer(exe);
  if (!computer || exe.size() <= 2 + computer->size()) return;  // not a network path, or no folder on it
  if (!state.gPlayerEnabled[slot]) return;
  const std::string host = ComputerNameKey(*computer);
  if (host == ComputerNameKey(state.gLocalComputer)) return;
  state.gRemoteServer[slot] = host;
  state.gRemoteLoaded[slot] = LoadRemotePlayer(state, slot);
}

void GetWinampName(RuntimeState& state, std::int16_t slot) {
  TrapAndLog(state, "GetWinampName 0", [&] {
    PlayerIn(state, slot);
    SetUpWinamp(state, slot, slot - state.gFirstWinamp);
    AttachWinampWindow(state, slot);
  });
}

void GetWinampNames(RuntimeState& state) {
  ForSlotsOf(state, PlayerType::Winamp, [&](int slot, int i) { SetUpWinamp(state, slot, i); });
  ForSlotsOf(state, PlayerType::Winamp, [&](int slot, int) { SkipOnError([&] { AttachWinampWindow(state, slot); }); });
}

void GetWMPNames(RuntimeState& state) {
  ForSlotsOf(state, PlayerType::WMP, [&](int slot, int i) {
    SkipOnError([&] { PlayerIn(state, slot).SetExecutableFile(state.gExe[slot]); });
    SkipOnError([&] { PlayerIn(state, slot).SetName("WMP " + std::to_string(i + 1)); });
    SkipOnError([&] { PlayerIn(state, slot).SetIcon("wmp.gif"); });
    SkipOnError([&] { PlayerIn(state, slot).SetAvailable(state.gPlayerEnabled[slot]); });
    SkipOnError([&] { PlayerIn(state, slot).SetIndex(static_cast<std::int16_t>(slot)); });
    SkipOnError([&] { CheckRemotePlayer(state, static_cast<std::int16_t>(slot), state.gExe[slot]); });
  });
}

namespace {

void SetUpNumbered(RuntimeState& state, PlayerType type, const char* base, const char* icon) {
  ForSlotsOf(state, type, [&](int slot, int i) {
    SkipOnError([&] { PlayerIn(state, slot).SetName(NumberedName(base, i)); });
    SkipOnError([&] { PlayerIn(state, slot).SetHandle(0); });
    SkipOnError([&] { PlayerIn(state, slot).SetIndex(static_cast<std::int16_t>(slot)); });
    SkipOnError([&] { PlayerIn(state, slot).SetIcon(icon); });
    SkipOnError([&] { PlayerIn(state, slot).SetAvailable(state.gPlayerEnabled[slot]); });
    SkipOnError([&] { PlayerIn(state, slot).SetExecutableFile(state.gExe[slot]); });
    SkipOnError([&] { CheckRemotePlayer(state, static_cast<std::int16_t>(slot), state.gExe[slot]); });
  });
}

}  // namespace

void GetCDJNames(RuntimeState& state) { SetUpNumbered(state, PlayerType::CDJ, "CDJ", "cdj.gif"); }

void GetCustomNames(RuntimeState& state) { SetUpNumbered(state, PlayerType::Custom, "Custom", "Custom.gif"); }

}  // namespace kvo::runtime
