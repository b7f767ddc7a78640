#pragma once

#include <string>

#include "players/basic_player.h"

namespace kvo {

class PlayerScript;
struct PlayerServices;

// A player whose actions the user script performs (type 5). The class keeps
// its properties, answers its volume from the user script and answers every
// other query empty; its commands do nothing, since the callers run the
// script's hook of the same name first. Always local. Lacks the five status
// setters and SetVolume.
class CustomPlayer final : public WithJukeboxCommands<BasicPlayer> {
 public:
  explicit CustomPlayer(const PlayerServices& services);

  // When scripting is on, the script's answer for this slot; else empty text.
  // Passes a script failure on to the caller.
  std::string GetCurrentVolume() override;

  // Answer True and change nothing.
  Variant PlaylistAddTop(const std::string&) override { return Variant(true); }
  Variant PlaylistAddBottom(const std::string&) override { return Variant(true); }
  Variant PlaylistAddNext(const std::string&) override { return Variant(true); }

 private:
  PlayerScript& script_;
};

}  // namespace kvo
