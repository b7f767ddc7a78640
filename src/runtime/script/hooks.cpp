/*
 * Keeps one constant table that ties each script hook to its name, to what its result is used for
 * and to what argument it takes, and answers lookups from it. Going from a hook to its row is a
 * plain array index, so the row order must match the enumeration, which a compile-time check
 * enforces. Going from a name to a hook is a search through the rows. The two SlotParameter
 * overloads build the text arguments that the Slot and SlotAndValue rows call for.
 */
#include "runtime/script/hooks.h"

namespace kvo::runtime {
namespace {

using enum Hook;
using enum HookKind;
using enum HookParameter;

// A new hook needs its enumerator, its row at the same position here, and a higher kHookCount.
constexpr std::array<HookInfo, kHookCount> kHooks{{
    {Init, "Init", Notification, PlayerCountList},
    {PlayPlayer, "PlayPlayer", Action, Slot},
    {PausePlayer, "PausePlayer", Action, Slot},
    {StopPlayer, "StopPlayer", Action, Slot},
    {NextTrack, "NextTrack", Action, Slot},
    {PrevTrack, "PrevTrack", Action, Slot},
    {PlayerMuteToggle, "PlayerMuteToggle", Action, Slot},
    {VolumeUp, "VolumeUp", Action, Slot},
    {VolumeDown, "VolumeDown", Action, Slot},
    {AwakenPlayer, "AwakenPlayer", Action, Slot},
    {SleepPlayer, "SleepPlayer", Action, Slot},
    {UnloadPlayer, "UnloadPlayer", Action, Slot},
    {PlayerMode, "PlayerMode", Action, Slot},
    {ShufflePlaylist, "ShufflePlaylist", Action, Slot},
    {LoopPlaylist, "LoopPlaylist", Action, Slot},
    {PreviewPlaylist, "PreviewPlaylist", Action, Slot},
    {AlternateChanger, "AlternateChanger", Action, Slot},
    {OptimizeChanger, "OptimizeChanger", Action, Slot},
    {ExplodeAlbum, "ExplodeAlbum", Action, Slot},
    {CondenseAlbum, "CondenseAlbum", Action, Slot},
    {SetSpeaker1, "SetSpeaker1", Action, Slot},
    {SetSpeaker2, "SetSpeaker2", Action, Slot},
    {custom2, "custom2", Notification, Slot},
    {custom1, "custom1", Notification, Slot},
    {LoadPlaylist, "LoadPlaylist", Action, SlotAndValue},
    {PlayPlaylist, "PlayPlaylist", Action, Slot},
    {LoadPlayer, "LoadPlayer", Action, Slot},
    {ClearPlaylist, "ClearPlaylist", Action, Slot},
    {PlaylistAddTop, "PlaylistAddTop", Action, SlotAndValue},
    {PlaylistAddNext, "PlaylistAddNext", Action, SlotAndValue},
    {PlaylistAddBottom, "PlaylistAddBottom", Action, SlotAndValue},
    {GetCurrentSpeaker1, "GetCurrentSpeaker1", Value, Slot},
    {GetCurrentSpeaker2, "GetCurrentSpeaker2", Value, Slot},
    {GetCurrentVolume, "GetCurrentVolume", Value, Slot},
    {CoverButton, "CoverButton", Notification, Slot},
    {GraphicButton, "GraphicButton", Notification, SlotAndValue},
    {PopulateDatabaseLyrics, "PopulateDatabaseLyrics", Action, Empty},
    {PopulateDatabaseBios, "PopulateDatabaseBios", Action, Empty},
    {ReconcileDatabase, "ReconcileDatabase", Action, Empty},
    {ConvertToPla, "ConvertToPla", Action, Empty},
    {ConvertToM3u, "ConvertToM3u", Action, Empty},
    {BuildPlaylistPicker, "BuildPlaylistPicker", Action, Empty},
    {AutoBuildPlaylists, "AutoBuildPlaylists", Action, Empty},
    {InsertID3Tags, "InsertID3Tags", Action, Empty},
}};

// Also catches a missing row: the unfilled last element is zero-initialised, so its hook reads as
// Init (0) while its index is 43, and the check fails.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kHooks.size(); ++i) {
    if (static_cast<std::size_t>(kHooks[i].hook) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder(), "kHooks must follow the order of Hook");

}  // namespace

const std::array<HookInfo, kHookCount>& Hooks() noexcept { return kHooks; }

// The cast value is used unchecked as an index, so the argument must be a declared enumerator.
const HookInfo& GetHookInfo(Hook hook) noexcept { return kHooks[static_cast<std::size_t>(hook)]; }

std::string_view HookName(Hook hook) noexcept { return GetHookInfo(hook).name; }

std::optional<Hook> FindHook(std::string_view name) noexcept {
  for (const HookInfo& info : kHooks) {
    // The comparison is case-sensitive: "playplayer" finds nothing, "PlayPlayer" finds its hook.
    if (info.name == name) return info.hook;
  }
  return std::nullopt;
}

std::string SlotParameter(int slot) { return std::to_string(slot); }

std::string SlotParameter(int slot, std::string_view value) {
  std::string parameter = std::to_string(slot);
  // The zero is added as a single character, because appending the literal "\0" as a C string
  // would add nothing. Slot 3 with "abc" gives five characters: '3', the zero, 'a', 'b', 'c'. The
  // result must be passed on with its length, since reading it as a C string stops after the slot
  // number.
  parameter.push_back('\0');
  parameter.append(value);
  return parameter;
}

}  // namespace kvo::runtime
