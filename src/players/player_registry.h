#pragma once

// The one list of player kinds, one row per kind: type code, the type name
// (also the base of the slot names and settings keys), the class name, the
// icon, the slot set-up, the members a remote slot of the kind does not
// forward, and the factory. Adding a kind takes a row here and its class (a
// folder of src/players, added to the folder's CMakeLists.txt), and beside
// them what the slots keep by kind rather than by row: its code in
// `PlayerType` and the count `kPlayerTypeCount` (player.h), which the remote
// protocol writes again (`remote::kPlayerTypeCount`, messages.h; a
// static_assert in runtime/remote/remote_link.cpp ties the two), its
// `gFirst` field (slot_table.h, and the list of those fields in
// slot_table.cpp) and its step of the slots' set-up, which has its place in
// the set-up's order and its own trap (runtime/slots/slot_table.cpp). A kind
// that the voice commands, the xAP link or the request status name takes a
// line in those files too.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "players/player.h"

namespace kvo {

class BasicPlayer;
class PlayerListener;
struct PlayerServices;

// The properties a slot set-up gives a player, in the order a kind lists them.
enum class SetUpStep : std::uint8_t {
  kName,
  kIndex,
  kIcon,
  kHandle,
  kAvailable,
  kExecutable
};

// How a local slot of a kind comes back after the program restarts.
enum class Comeback : std::uint8_t {
  kNone,      // it does not: nothing is kept
  kPolled,    // its player reports what it plays: its polls show what to give again, and when it is back
  kScripted,  // the user script plays it: the script's hooks are given it again
  kAsked,     // as kPolled, but its player says what it plays only when asked (LoadPlayer asks it)
};

struct PlayerKind {
  PlayerType type;
  std::string_view type_name;   // "CDJ", "Audrey", "Winamp", "WMP", "SliMP3", "Custom"
  std::string_view class_name;  // "CDJ", "AudreyPlayer", "Winamp", "WMP", "SliMP3", "CustomPlayer"
  // The caption of the kind's player count in the setup window.
  std::string_view count_caption;  // "CDJ", "AudreyPlayer", "Winamp", "WMP", "SliMP3", "Custom"
  std::string_view icon;           // the icon image file name the set-up gives
  // Slot names and settings keys numbered from the first player ("Winamp 1",
  // key "Winamp1"), or from the second only ("CDJ", "CDJ2").
  bool always_numbered;
  // The set-up's properties in order; empty: the slot keeps the player as created.
  std::span<const SetUpStep> set_up;
  // The failure text of one slot's set-up where the kind logs it; empty: a
  // failing set-up is skipped silently.
  std::string_view set_up_trap = {};
  // The remote server hosts players of this kind.
  bool hosted_by_server;
  // Members a remote slot of the kind runs on its own player instead of
  // forwarding them (see remote_forwarder.h).
  std::span<const std::string_view> not_forwarded = {};
  // A remote slot gives a restarted server what it played again (its
  // playing lives in the server's program; see remote_forwarder.h).
  bool resumes_on_server;
  std::unique_ptr<BasicPlayer> (*create)(const PlayerServices& services, PlayerListener& listener);
  // The base of the slot names where it differs from the type name ("sliMP3").
  std::string_view name_base = {};
  // The handle the set-up gives.
  std::int32_t set_up_handle = 0;
  // How a local slot comes back on what it was given when the program
  // starts again (slot_comeback.h).
  Comeback comes_back = Comeback::kPolled;
};

// The six kinds in type-code order.
std::span<const PlayerKind> PlayerKinds() noexcept;

// The kind of a type code 0 to 5; nullopt otherwise.
std::optional<PlayerType> PlayerTypeFromCode(int code) noexcept;
const PlayerKind& KindOf(PlayerType type) noexcept;

// A new player object of the type. Services and listener must outlive it.
std::unique_ptr<Player> CreatePlayer(PlayerType type, const PlayerServices& services, PlayerListener& listener);

// The display name of the `ordinal`-th (from 0) player of a kind: "Winamp 1",
// "WMP 2"; "CDJ", "CDJ2", "Custom".
std::string SlotName(const PlayerKind& kind, int ordinal);

// The settings key of the n-th player (from 1) of a kind ("Winamp1", "CDJ",
// "CDJ2"); the key followed by "Exe" holds its program.
std::string SlotSettingsKey(const PlayerKind& kind, int n);

// The settings key of the number of players of a kind ("PlayerCountWinamp").
std::string PlayerCountKey(const PlayerKind& kind);

// The kind's players are started from a program path (the set-up gives it).
bool TakesProgram(const PlayerKind& kind) noexcept;

}  // namespace kvo
