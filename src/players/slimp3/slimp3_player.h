#pragma once

#include <cstdint>
#include <string>

#include "players/basic_player.h"

namespace kvo {

// The SliMP3 network player (type 4). Not yet driven: the xAP messages, the
// received state and the poll are not built, so commands do nothing and the
// status getters answer empty. Never remote: the status setters accept a text
// and change nothing. Lacks SetVolume.
class SliMP3 final : public WithJukeboxCommands<NotYetDrivenPlayer> {
 public:
  SliMP3() : WithJukeboxCommands(PlayerType::SliMP3, ".m3u", 1) {}

  // The reported playlist index; "-1" before the first poll.
  std::string PlaylistIndex() const override { return std::to_string(playlist_position_); }
  // The volume the gateway last reported, "50" until it reports one.
  std::string GetCurrentVolume() override { return volume_text_; }

  void SetPlayerInfo(const std::string&) override {}
  void SetPlayerStatus(const std::string&) override {}
  void SetPlaylistStatus(const std::string&) override {}
  void SetCurrentStatus(const std::string&) override {}
  void SetCurrentVolume(const std::string&) override {}

 private:
  std::int32_t playlist_position_ = -1;
  std::string volume_text_ = "50";
};

}  // namespace kvo
