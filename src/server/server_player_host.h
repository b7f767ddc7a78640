#pragma once

// What kvoMusicServer gives its players: the settings of the configuration
// message, host-log lines and trapped errors as entries of the pending reply
// (through the host substitute), the server's loop for letting events run
// and waiting, program starts at this computer's own form of the path, and
// the slot set-up again (with its window search). Device, variable and
// script calls have nothing to act on. Host thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_services.h"

namespace kvo {
class EventLoop;
}

namespace kvo::server {

class Homeseer;
class ServerLog;

class ServerPlayerHost final : public StandalonePlayerHost {
 public:
  ServerPlayerHost(Homeseer& hs, ServerLog& log) noexcept : hs_(hs), log_(log) { settings.gServerBuild = true; }

  // Set by the program once its loop and its player table exist.
  void SetLoop(EventLoop* loop) noexcept { loop_ = loop; }
  void SetSetUpAgain(std::function<void(std::int16_t)> set_up_again) { set_up_again_ = std::move(set_up_again); }

  void WriteLog(std::string_view source, std::string_view message) override;
  void LogError(std::string_view message, const std::exception& error) override;
  void ProgramLog(std::string_view text) override;
  void LetPendingEventsRun() override;
  void WaitDispatching(std::int32_t milliseconds) override;
  EventLoop* HostLoop() noexcept override { return loop_; }
  void StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
  bool StartSlotProgram(std::int16_t slot, const std::string& program,
                        const std::vector<std::string>& arguments) override;
  void SetUpSlotAgain(std::int16_t slot) override;
  std::string CleanUpCover(std::string_view text) override;
  std::string NoNasties(std::string_view text) override;

 private:
  // The arguments at this computer's own form of their paths.
  std::vector<std::string> LocalForms(const std::vector<std::string>& arguments) const;

  Homeseer& hs_;
  ServerLog& log_;
  EventLoop* loop_ = nullptr;
  std::function<void(std::int16_t)> set_up_again_;
};

}  // namespace kvo::server
