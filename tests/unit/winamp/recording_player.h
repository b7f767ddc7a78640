/*
 * Stands in for a real player in tests: the overridden commands append "name: call" to a log that
 * the test owns and that several players can share.
 */
#pragma once

#include <string>
#include <vector>

#include "players/basic_player.h"

namespace kvo::runtime {

// A player that records the commands it receives, in order.
class RecordingPlayer final : public BasicPlayer {
 public:
  explicit RecordingPlayer(std::vector<std::string>& log) : BasicPlayer(PlayerType::Winamp, ".m3u"), log_(log) {}

  Variant GetPlayerInfo() override {
    Record("GetPlayerInfo");
    return {};
  }
  void LoadPlaylist(const std::string& name) override { Record("LoadPlaylist " + name); }
  void ShufflePlaylist() override { Record("ShufflePlaylist"); }
  void PlayPlaylist() override { Record("PlayPlaylist"); }
  void PlayPlayer() override { Record("PlayPlayer"); }
  void PausePlayer() override { Record("PausePlayer"); }
  void StopPlayer() override { Record("StopPlayer"); }
  void SetVolume(std::int16_t level) override { Record("SetVolume " + std::to_string(level)); }
  // Unlike the other overrides this one also runs the base class, so the stop count takes effect
  // there before the call is recorded.
  void SetStopCount(std::int16_t value) override {
    BasicPlayer::SetStopCount(value);
    Record("StopCount " + std::to_string(value));
  }

 private:
  void Record(const std::string& call) { log_.push_back(Name() + ": " + call); }
  // Held by reference, so the vector has to outlive any call made on the player.
  std::vector<std::string>& log_;
};

}  // namespace kvo::runtime
