#include "players/player_registry.h"

#include <array>

#include "players/audrey/audrey_player.h"
#include "players/cdj/cdj_player.h"
#include "players/custom/custom_player.h"
#include "players/slimp3/slimp3_player.h"
#include "players/winamp/winamp_player.h"
#include "players/wmp/wmp_player.h"

namespace kvo {
namespace {

constexpr std::array<PlayerKind, kPlayerTypeCount> kKinds{{
    {PlayerType::CDJ, "CDJ", "CDJ",
     [](PlayerContext& context) -> std::unique_ptr<Player> { return std::make_unique<CDJ>(context); }},
    {PlayerType::Audrey, "Audrey", "AudreyPlayer",
     [](PlayerContext&) -> std::unique_ptr<Player> { return std::make_unique<AudreyPlayer>(); }},
    {PlayerType::Winamp, "Winamp", "Winamp",
     [](PlayerContext& context) -> std::unique_ptr<Player> { return std::make_unique<Winamp>(context); }},
    {PlayerType::WMP, "WMP", "WMP",
     [](PlayerContext&) -> std::unique_ptr<Player> { return std::make_unique<WMP>(); }},
    {PlayerType::SliMP3, "SliMP3", "SliMP3",
     [](PlayerContext&) -> std::unique_ptr<Player> { return std::make_unique<SliMP3>(); }},
    {PlayerType::Custom, "Custom", "CustomPlayer",
     [](PlayerContext& context) -> std::unique_ptr<Player> { return std::make_unique<CustomPlayer>(context); }},
}};

static_assert([] {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (static_cast<std::size_t>(kKinds[i].type) != i) return false;
  }
  return true;
}(), "the kinds are listed in type-code order");

}  // namespace

std::span<const PlayerKind> PlayerKinds() noexcept { return kKinds; }

std::optional<PlayerType> PlayerTypeFromCode(int code) noexcept {
  if (code < 0 || code >= kPlayerTypeCount) return std::nullopt;
  return static_cast<PlayerType>(code);
}

const PlayerKind& KindOf(PlayerType type) noexcept { return kKinds[static_cast<std::size_t>(type)]; }

std::unique_ptr<Player> CreatePlayer(PlayerType type, PlayerContext& context) {
  return KindOf(type).create(context);
}

}  // namespace kvo
