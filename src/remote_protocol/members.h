#pragma once

// The members a command names on the wire (its second field), one row each:
// what kvoMusicServer does with it, what the plug-in's remote forwarder
// makes of it (whether it sends it, how a load that waits for its answer
// treats it), and what it does to what a slot keeps to give again after a
// restart (read by both players that stand in front of a kind's own, the
// remote forwarder and a local slot's comeback, and by a Winamp holding its
// calls). Both ends read this table; neither keeps a list of its own.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "remote_protocol/messages.h"

namespace kvo::remote {

// What the server does with the member, and what its reply's result is.
enum class Performed : std::uint8_t {
  kStatus,      // calls the player's member: its value as text
  kLoad,        // calls it with the argument (a playlist): the slot's handle
  kCommand,     // calls it, with the argument where it takes one: empty
  kPlayerExit,  // unloads the player, disables and empties the slot: empty
  kServerExit,  // ends the server's program: no reply
  kRestore,     // as kLoad while no client gave the slot a playlist since the start (kRestorePlaylist)
};

// What a command is to a load the plug-in sent before it and whose answer
// has not come: every command it sends waits with that load, then...
enum class OfLoad : std::uint8_t {
  kNo,    // goes out whatever the load did
  kLoad,  // is a load itself: the commands after it wait for its own answer
  kYes,   // plays, shuffles or names the load's playlist: dropped when it loaded nothing
};

// What the member does to what a slot keeps to give again after a restart
// (SlotResume::Given).
enum class ToKept : std::uint8_t {
  kNothing,
  kLoads,      // gives it a playlist: kept once the load is done, from its first item, playing
  kForgets,    // unloads, empties or edits its playlist: nothing to give again
  kPlays,      // playing
  kPauses,     // paused
  kStops,      // stopped
  kStepsOn,    // the next item
  kStepsBack,  // the item before
  kPlaysItem,  // the item the argument names, playing
};

// The status record whose result, unchanged since the connection last had
// it, is answered "same" there.
enum class SameRecord : std::uint8_t {
  kNone,  // answered in full
  kPlaylist,
  kCurrent,
};

struct Member {
  std::string_view name;  // as it travels; letter case counts
  Performed performed = Performed::kCommand;
  bool argument = false;  // takes the command's third field
  ToKept kept = ToKept::kNothing;
  OfLoad of_load = OfLoad::kNo;
  SameRecord same = SameRecord::kNone;

  // Gives the slot another playlist or lets its playlist go: a restore is
  // refused after it, and a restarted server is not given the old one again.
  constexpr bool ReplacesPlaylist() const noexcept { return kept == ToKept::kLoads || kept == ToKept::kForgets; }

  // A command of the player that the forwarder of a remote slot sends.
  constexpr bool Forwarded() const noexcept { return performed == Performed::kLoad || performed == Performed::kCommand; }
};

// Sorted by name.
inline constexpr Member kMembers[] = {
    {.name = "ClearPlaylist", .kept = ToKept::kForgets},
    {.name = "GetCurrentStatus", .performed = Performed::kStatus, .same = SameRecord::kCurrent},
    {.name = "GetCurrentVolume", .performed = Performed::kStatus},
    {.name = "GetPlayerInfo", .performed = Performed::kStatus},
    {.name = "GetPlayerStatus", .performed = Performed::kStatus},
    {.name = "GetPlaylistStatus", .performed = Performed::kStatus, .same = SameRecord::kPlaylist},
    {.name = "LoadPlayer"},
    {.name = "LoadPlaylist", .performed = Performed::kLoad, .argument = true, .kept = ToKept::kLoads, .of_load = OfLoad::kLoad},
    {.name = "LoopPlaylist"},
    {.name = "NextTrack", .kept = ToKept::kStepsOn},
    {.name = "PausePlayer", .kept = ToKept::kPauses},
    {.name = "PlayPlayer", .kept = ToKept::kPlays},
    {.name = "PlayPlaylist", .kept = ToKept::kPlays, .of_load = OfLoad::kYes},
    {.name = "PlayPlaylistItem", .argument = true, .kept = ToKept::kPlaysItem},
    {.name = "PlayerExit", .performed = Performed::kPlayerExit, .kept = ToKept::kForgets},
    {.name = "PlaylistAddBottom", .argument = true, .kept = ToKept::kForgets},
    {.name = "PlaylistAddNext", .argument = true, .kept = ToKept::kForgets},
    {.name = "PlaylistAddTop", .argument = true, .kept = ToKept::kForgets},
    {.name = "PrevTrack", .kept = ToKept::kStepsBack},
    {.name = kRestorePlaylist, .performed = Performed::kRestore, .argument = true},
    {.name = "SavePlaylist", .argument = true},
    {.name = "Search", .argument = true, .kept = ToKept::kForgets},
    {.name = "ServerExit", .performed = Performed::kServerExit},
    {.name = "ShufflePlaylist", .of_load = OfLoad::kYes},
    {.name = "StopPlayer", .kept = ToKept::kStops},
    {.name = "UnloadPlayer", .kept = ToKept::kForgets},
    {.name = "VolumeDown"},
    {.name = "VolumeUp"},
};

static_assert(std::ranges::is_sorted(kMembers, {}, &Member::name));

// The row of `name`, or null.
constexpr const Member* FindMember(std::string_view name) noexcept {
  const auto* const it = std::ranges::lower_bound(kMembers, name, {}, &Member::name);
  return it != std::ranges::end(kMembers) && it->name == name ? it : nullptr;
}

// The row of `name`, for a name written in the code: one not in the table
// does not compile. Found by position, not by pointer: a sanitizer's check
// of a pointer against null is no constant expression.
consteval const Member& MemberNamed(std::string_view name) {
  std::size_t at = 0;
  while (at < std::size(kMembers) && kMembers[at].name != name) ++at;
  if (at == std::size(kMembers)) throw "no such member in kMembers";  // not a constant: the build stops here
  return kMembers[at];
}

// The names of the forwarded members, sorted.
inline constexpr auto kForwardedMembers = [] {
  std::array<std::string_view, std::ranges::count_if(kMembers, &Member::Forwarded)> names{};
  auto* next = names.begin();
  for (const Member& member : kMembers) {
    if (member.Forwarded()) *next++ = member.name;
  }
  return names;
}();

}  // namespace kvo::remote
