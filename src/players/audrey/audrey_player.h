#pragma once

#include "players/basic_player.h"

namespace kvo {

// The Audrey appliance player (type 1). Not yet driven: the calls of the
// sibling plug-in are not built, so it behaves as an Audrey player whose
// sibling plug-in the host does not list: every command does nothing and
// GetCurrentVolume answers empty text. Lacks the five status setters and
// SetVolume.
class AudreyPlayer final : public WithJukeboxCommands<NotYetDrivenPlayer> {
 public:
  AudreyPlayer() : WithJukeboxCommands(PlayerType::Audrey, ".m3u") {}
};

}  // namespace kvo
