/*
 * Describes each kind of player in one constant table and derives from it how players are created,
 * named and keyed in the settings. A type code is first turned into a PlayerType by a range check,
 * then KindOf uses that type directly as an index into the table. CreatePlayer follows the entry's
 * function pointer to the constructor of the matching class. The naming functions work on the
 * entry alone, so a slot's name and key depend only on its kind and number.
 */
#include "players/player_registry.h"

#include <algorithm>
#include <array>

#include "players/audrey/audrey_player.h"
#include "players/cdj/cdj_player.h"
#include "players/custom/custom_player.h"
#include "players/slimp3/slimp3_player.h"
#include "players/winamp/winamp_player.h"
#include "players/wmp/wmp_player.h"
#include "remote_protocol/members.h"

namespace kvo {
namespace {

using enum SetUpStep;

constexpr SetUpStep kWinampSetUp[] = {kName, kIndex, kIcon, kHandle, kAvailable, kExecutable};
// The program path first: the media player attaches its control when its
// index is set, and only to a local program.
constexpr SetUpStep kWmpSetUp[] = {kExecutable, kName, kIcon, kAvailable, kIndex};
// Includes kExecutable, which is what makes TakesProgram true for the kinds that use this list.
// Unlike the Winamp list, it has the handle before the index.
constexpr SetUpStep kNumberedSetUp[] = {kName, kHandle, kIndex, kIcon, kAvailable, kExecutable};

template <class Kind>
std::unique_ptr<BasicPlayer> Make(const PlayerServices& services, PlayerListener& listener) {
  // The fullest constructor is tried first, so a kind that accepts a listener gets it even if it
  // could also be built from the services alone.
  if constexpr (std::is_constructible_v<Kind, const PlayerServices&, PlayerListener&>) {
    return std::make_unique<Kind>(services, listener);
  } else if constexpr (std::is_constructible_v<Kind, const PlayerServices&>) {
    return std::make_unique<Kind>(services);
  } else {
    // A kind that takes neither argument is default-constructed, and the services and listener are
    // ignored.
    return std::make_unique<Kind>();
  }
}

// A remote media player is not told to load, shuffle, loop or play its
// playlist: its server's player plays what it loads.
constexpr std::string_view kWmpKeptHere[] = {"LoadPlayer", "LoopPlaylist", "PlayPlaylist", "ShufflePlaylist"};

// The custom player sends nothing to a remote server: its remote slots run
// every member on its own player.
constexpr std::span<const std::string_view> kForwardsNothing = remote::kForwardedMembers;

// An entry's position must equal its type code, because KindOf does no search. Fields that an
// entry leaves out keep the defaults of PlayerKind.
constexpr std::array<PlayerKind, kPlayerTypeCount> kKinds{{
    // The jukebox program keeps its own state, which its link reports; one
    // that died with its computer is given its playlist again.
    {.type = PlayerType::CDJ,
     .type_name = "CDJ",
     .class_name = "CDJ",
     .count_caption = "CDJ",
     .icon = "cdj.gif",
     .always_numbered = false,
     .set_up = kNumberedSetUp,
     .hosted_by_server = true,
     .resumes_on_server = true,
     .create = Make<CDJ>},
    {.type = PlayerType::Audrey,
     .type_name = "Audrey",
     .class_name = "AudreyPlayer",
     .count_caption = "AudreyPlayer",
     .icon = "",
     .always_numbered = false,
     .set_up = {},
     .hosted_by_server = false,
     .not_forwarded = kForwardsNothing,
     .resumes_on_server = false,
     .create = Make<AudreyPlayer>,
     .comes_back = Comeback::kNone},
    {.type = PlayerType::Winamp,
     .type_name = "Winamp",
     .class_name = "Winamp",
     .count_caption = "Winamp",
     .icon = "Winamp.gif",
     .always_numbered = true,
     .set_up = kWinampSetUp,
     .set_up_trap = "GetWinampName 0",
     .hosted_by_server = true,
     .resumes_on_server = true,
     .create = Make<Winamp>},
    {.type = PlayerType::WMP,
     .type_name = "WMP",
     .class_name = "WMP",
     .count_caption = "WMP",
     .icon = "wmp.gif",
     .always_numbered = true,
     .set_up = kWmpSetUp,
     .set_up_trap = "GetWMPName 0",
     .hosted_by_server = true,
     .not_forwarded = kWmpKeptHere,
     .resumes_on_server = true,
     .create = Make<WMP>},
    {.type = PlayerType::SliMP3,
     .type_name = "SliMP3",
     .class_name = "SliMP3",
     .count_caption = "SliMP3",
     .icon = "Slimp3.gif",
     .always_numbered = false,
     .set_up = kNumberedSetUp,
     .hosted_by_server = false,
     .not_forwarded = kForwardsNothing,
     .resumes_on_server = false,
     .create = Make<SliMP3>,
     .name_base = "sliMP3",
     .set_up_handle = 1,
     .comes_back = Comeback::kAsked},
    {.type = PlayerType::Custom,
     .type_name = "Custom",
     .class_name = "CustomPlayer",
     .count_caption = "Custom",
     .icon = "Custom.gif",
     .always_numbered = false,
     .set_up = kNumberedSetUp,
     .hosted_by_server = false,
     .not_forwarded = kForwardsNothing,
     .resumes_on_server = false,
     .create = Make<CustomPlayer>,
     .comes_back = Comeback::kScripted},
}};

// Turns a misplaced entry into a compile error; without it KindOf would quietly return another
// kind's data.
static_assert([] {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (static_cast<std::size_t>(kKinds[i].type) != i) return false;
  }
  return true;
}(),
              "the kinds are listed in type-code order");

}  // namespace

std::span<const PlayerKind> PlayerKinds() noexcept { return kKinds; }

// Codes outside 0 to kPlayerTypeCount - 1 give nullopt. The test comes before the cast because
// KindOf indexes without a bounds check of its own.
std::optional<PlayerType> PlayerTypeFromCode(int code) noexcept {
  if (code < 0 || code >= kPlayerTypeCount) return std::nullopt;
  return static_cast<PlayerType>(code);
}

const PlayerKind& KindOf(PlayerType type) noexcept { return kKinds[static_cast<std::size_t>(type)]; }

std::unique_ptr<Player> CreatePlayer(PlayerType type, const PlayerServices& services, PlayerListener& listener) {
  return KindOf(type).create(services, listener);
}

// The ordinal counts from 0, the shown number from 1. Winamp slots become "Winamp 1" and "Winamp
// 2", with a space; CDJ slots become "CDJ" and "CDJ2". SliMP3 starts from its name_base, giving
// "sliMP3" and then "sliMP32".
std::string SlotName(const PlayerKind& kind, int ordinal) {
  const std::string base(kind.name_base.empty() ? kind.type_name : kind.name_base);
  if (kind.always_numbered) return base + " " + std::to_string(ordinal + 1);
  return ordinal == 0 ? base : base + std::to_string(ordinal + 1);
}

// Here n counts from 1, unlike the ordinal of SlotName, and no space is added: Winamp gives
// "Winamp1", CDJ gives "CDJ" and then "CDJ2". The key is built on type_name even when a name_base
// exists, so the first SliMP3 slot is shown as "sliMP3" but keyed "SliMP3".
std::string SlotSettingsKey(const PlayerKind& kind, int n) {
  const std::string base(kind.type_name);
  return n == 1 && !kind.always_numbered ? base : base + std::to_string(n);
}

std::string PlayerCountKey(const PlayerKind& kind) { return "PlayerCount" + std::string(kind.type_name); }

// Derived from the set-up steps instead of a separate flag, so the two cannot disagree. Audrey has
// no steps and answers false.
bool TakesProgram(const PlayerKind& kind) noexcept {
  return std::ranges::find(kind.set_up, SetUpStep::kExecutable) != kind.set_up.end();
}

}  // namespace kvo
