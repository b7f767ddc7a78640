#pragma once

#include <cstdint>
#include <string>

#include "players/remote_copies_player.h"

namespace kvo {

// The Winamp player (type 2). Not yet driven: the window-message interface,
// the poll, the playlist reader and the remote forwarding are not built, so
// commands do nothing and SetVolume changes nothing; the status getters answer
// the copies the remote link stored. Lacks the eight jukebox commands.
class Winamp final : public RemoteCopiesPlayer {
 public:
  Winamp() : RemoteCopiesPlayer(PlayerType::Winamp, ".m3u") {}

  // The stored playlist position, zero-based; "-1" when there is none.
  std::string PlaylistIndex() const override { return std::to_string(position_); }

  void SetVolume(std::int16_t) override {}

 private:
  std::int16_t position_ = -1;
};

}  // namespace kvo
