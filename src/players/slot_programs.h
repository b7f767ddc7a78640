#pragma once

// The player programs a program started for its slots, one per slot.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/child_process.h"

namespace kvo {

// Keeps the handle of the program started for each slot: a slot whose
// program still runs gets no second one, and the programs still running are
// ended when their slot's player is unloaded and when the keeper goes.
// Host thread only.
class SlotPrograms {
 public:
  // How long a program asked to end may take before it is killed.
  static constexpr std::chrono::milliseconds kGrace{2000};

  SlotPrograms() = default;
  SlotPrograms(const SlotPrograms&) = delete;
  SlotPrograms& operator=(const SlotPrograms&) = delete;
  // Ends every program still running.
  ~SlotPrograms();

  // Starts `program` as the slot's program, with an argument vector and
  // without a shell. False, and nothing started, while the slot's earlier
  // program still runs. Throws std::runtime_error when it cannot be started.
  bool Start(std::int16_t slot, const std::string& program, const std::vector<std::string>& arguments);
  // True while the program started for the slot runs.
  bool Runs(std::int16_t slot);
  // Runs `ended` on the loop's thread once the program started for the
  // slot has ended (process::EndWatch); none when the slot has no program.
  std::optional<process::EndWatch> WatchEnd(std::int16_t slot, EventLoop& loop, std::function<void()> ended);
  // Asks the slot's program to end (SIGTERM), without waiting for it.
  void AskToEnd(std::int16_t slot);
  // Ends the slot's program (asked to end, then killed after the grace time).
  void End(std::int16_t slot);
  // Kills the slot's program at once (a hung program would not end when
  // asked). True when it still ran.
  bool Kill(std::int16_t slot);
  // Ends every slot's program; they are all asked at once and share the grace time.
  void EndAll() noexcept;

 private:
  std::map<std::int16_t, process::ChildProcess> programs_;
};

}  // namespace kvo
