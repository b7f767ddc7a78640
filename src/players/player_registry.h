#pragma once

// The one list of player kinds: type code, the type name of the settings keys
// and counts ("CDJ", "Audrey", ...), the class name, and the factory.

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "players/player.h"

namespace kvo {

class PlayerContext;

struct PlayerKind {
  PlayerType type;
  std::string_view type_name;   // "CDJ", "Audrey", "Winamp", "WMP", "SliMP3", "Custom"
  std::string_view class_name;  // "CDJ", "AudreyPlayer", "Winamp", "WMP", "SliMP3", "CustomPlayer"
  std::unique_ptr<Player> (*create)(PlayerContext& context);
};

// The six kinds in type-code order.
std::span<const PlayerKind> PlayerKinds() noexcept;

// The kind of a type code 0 to 5; nullopt otherwise.
std::optional<PlayerType> PlayerTypeFromCode(int code) noexcept;
const PlayerKind& KindOf(PlayerType type) noexcept;

// A new player object of the type. The context must outlive the player.
std::unique_ptr<Player> CreatePlayer(PlayerType type, PlayerContext& context);

}  // namespace kvo
