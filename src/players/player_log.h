#pragma once

// What a player's code asks of the program that holds it besides the
// player's own services: its log and the host's variables. Each program's
// host interface for a player kind's links (the jukebox's, the SliMP3 form's)
// offers these two as the players' services do. Host thread only.

#include <exception>
#include <string>
#include <string_view>

#include "common/function_ref.h"

namespace kvo {

// The program's log, as players write to it.
class PlayerLog {
 public:
  virtual ~PlayerLog() = default;
  // One log line (source "kvoMusic" or "kvoMusic Debug").
  virtual void WriteLog(std::string_view source, std::string_view message) = 0;
  // A trapped failure: `message` with the error's line and text appended.
  virtual void LogError(std::string_view message, const std::exception& error) = 0;
  // A line of the program's own text log: kvoMusicServer keeps one (dated,
  // not sent to the plug-in); the plug-in has none, so by default nothing.
  virtual void ProgramLog(std::string_view /*text*/) {}

  // Runs one step; a failure is logged as `message` (LogError) and the caller
  // goes on with its next step.
  void Trap(std::string_view message, FunctionRef<void()> step) noexcept;
};

// The host's variables, which scripts read by name.
class HostVariables {
 public:
  virtual ~HostVariables() = default;
  virtual void CreateVar(std::string_view name) = 0;
  virtual void SaveVar(std::string_view name, const std::string& value) = 0;
  virtual void DeleteVar(std::string_view name) = 0;
};

}  // namespace kvo
