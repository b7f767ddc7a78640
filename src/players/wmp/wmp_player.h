#pragma once

#include <cstdint>
#include <string>

#include "players/remote_copies_player.h"

namespace kvo {

// The Windows Media Player (type 3). Not yet driven: the media-player
// control, the browser mode and the remote forwarding are not built, so
// commands do nothing and SetVolume changes nothing; the status getters answer
// the copies the remote link stored. Its jukebox commands are present and empty.
class WMP final : public WithJukeboxCommands<RemoteCopiesPlayer> {
 public:
  WMP() : WithJukeboxCommands(PlayerType::WMP, ".m3u") {}

  // Zero-based position of the current item; "-1" when there is none.
  std::string PlaylistIndex() const override { return std::to_string(position_); }

  void SetVolume(std::int16_t) override {}

 private:
  std::int16_t position_ = -1;
};

}  // namespace kvo
