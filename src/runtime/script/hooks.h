#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvo::runtime {

// Every procedure of the user script that the plug-in runs: the hook names.
// The enumerators carry the names the script defines (case included).
enum class Hook : std::uint8_t {
  Init,
  PlayPlayer,
  PausePlayer,
  StopPlayer,
  NextTrack,
  PrevTrack,
  PlayerMuteToggle,
  VolumeUp,
  VolumeDown,
  AwakenPlayer,
  SleepPlayer,
  UnloadPlayer,
  PlayerMode,
  ShufflePlaylist,
  LoopPlaylist,
  PreviewPlaylist,
  AlternateChanger,
  OptimizeChanger,
  ExplodeAlbum,
  CondenseAlbum,
  SetSpeaker1,
  SetSpeaker2,
  custom2,
  custom1,
  LoadPlaylist,
  PlayPlaylist,
  LoadPlayer,
  ClearPlaylist,
  PlaylistAddTop,
  PlaylistAddNext,
  PlaylistAddBottom,
  GetCurrentSpeaker1,
  GetCurrentSpeaker2,
  GetCurrentVolume,
  CoverButton,
  GraphicButton,
  PopulateDatabaseLyrics,
  PopulateDatabaseBios,
  ReconcileDatabase,
  ConvertToPla,
  ConvertToM3u,
  BuildPlaylistPicker,
  AutoBuildPlaylists,
  InsertID3Tags,
};

// What the caller does with a hook's result.
enum class HookKind : std::uint8_t {
  // Converted to a Boolean: the plug-in's own action runs only when True.
  Action,
  // Used as text (speaker states, volume).
  Value,
  // Ignored: the hook only tells the script that something happened.
  Notification,
};

// What a hook receives as its one argument.
enum class HookParameter : std::uint8_t {
  PlayerCountList,  // the six per-type player counts joined by "|"
  Slot,             // the player slot number as decimal text
  SlotAndValue,     // slot, Chr(0), a second value (SlotParameter(slot, value))
  Empty,            // the empty text
};

struct HookInfo {
  Hook hook;
  std::string_view name;
  HookKind kind;
  HookParameter parameter;
};

inline constexpr std::size_t kHookCount = 44;

// The table of all hooks, in the order of the enumeration.
const std::array<HookInfo, kHookCount>& Hooks() noexcept;
const HookInfo& GetHookInfo(Hook hook) noexcept;
std::string_view HookName(Hook hook) noexcept;
// The hook of that name (exact case), if any.
std::optional<Hook> FindHook(std::string_view name) noexcept;

// The slot parameter: the slot number as decimal text.
std::string SlotParameter(int slot);
// The two-part parameter: the slot number, Chr(0), then the value.
std::string SlotParameter(int slot, std::string_view value);

}  // namespace kvo::runtime
