#pragma once

#include "players/player_context.h"
#include "runtime/runtime_state.h"
#include "runtime/winamp/status_publisher.h"

namespace kvo::runtime {

// The plug-in's answers to what its players ask.
class RuntimePlayerContext final : public PlayerContext {
 public:
  explicit RuntimePlayerContext(RuntimeState& state) : state_(state) {}
  // Releases the players still in their slots first: they use this context
  // while they close (the state's other members are still alive here).
  ~RuntimePlayerContext() override;

  std::optional<std::string> ScriptCurrentVolume(std::int16_t slot) override;

  // The members below are in winamp/player_context_members.cpp.
  PlayerSettings Settings() override;
  void WriteLog(std::string_view source, std::string_view message) override;
  void LogError(std::string_view message, const std::exception& error) override;
  void CreateVar(std::string_view name) override;
  void SaveVar(std::string_view name, std::int32_t value) override;
  void DeleteVar(std::string_view name) override;
  void LetPendingEventsRun() override;
  void WaitDispatching(std::int32_t milliseconds) override;
  void StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
  winmsg::Desktop Windows() override;
  void GetWinampName(std::int16_t slot) override;
  RemoteLink& Remote() override;
  void PublishStatus(std::int16_t slot, const PolledStatus& polled) override;
  void PublishTrackChangeBegins(std::int16_t slot) override;
  std::string PublishCover(const std::string& cover, const std::string& artist, const std::string& title) override;
  void PublishTrackText(std::int16_t slot, const std::string& track_text) override;
  void PublishTrackUnchanged(std::int16_t slot) override;
  std::string CleanUpCover(std::string_view text) override;
  std::string NoNasties(std::string_view text) override;

  // The remote link the remote players forward to; until one is set, none
  // (nothing is sent).
  void SetRemoteLink(RemoteLink* link) noexcept { remote_link_ = link; }

  // The web frames' cover services the players use.
  CoverServices covers;

 private:
  RuntimeState& state_;
  RemoteLink* remote_link_ = nullptr;
  NoRemoteLink no_remote_link_;
};

}  // namespace kvo::runtime
