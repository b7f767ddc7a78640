#pragma once

// A kind whose class drives no local program but has the status setters of a
// remote copy: it keeps what the remote link stores through the setters and
// answers its status getters from those copies, empty until one arrives.

#include <string>

#include "players/basic_player.h"
#include "players/remote_status_copies.h"

namespace kvo {

class RemoteCopiesPlayer : public NotYetDrivenPlayer {
 public:
  Variant GetPlayerInfo() override { return Variant(copies_.player_info); }
  std::string GetPlayerStatus() override { return copies_.player_status; }
  Variant GetPlaylistStatus() override { return Variant(copies_.playlist); }
  Variant GetCurrentStatus() override { return Variant(copies_.current); }
  std::string GetCurrentVolume() override { return copies_.volume; }

  void SetPlayerInfo(const std::string& sText) override { copies_.SetPlayerInfo(sText); }
  void SetPlayerStatus(const std::string& sText) override { copies_.SetPlayerStatus(sText); }
  void SetPlaylistStatus(const std::string& sText) override { copies_.SetPlaylistStatus(sText); }
  void SetCurrentStatus(const std::string& sText) override { copies_.SetCurrentStatus(sText); }
  void SetCurrentVolume(const std::string& sText) override { copies_.SetCurrentVolume(sText); }

 protected:
  using NotYetDrivenPlayer::NotYetDrivenPlayer;

 private:
  RemoteStatusCopies copies_;
};

}  // namespace kvo
