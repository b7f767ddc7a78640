#pragma once

// The player programs a program started for its slots, one per slot.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/child_process.h"
#include "platform/process/descendants.h"

namespace kvo {

// The key the jukebox program is kept under beside the slots' own programs:
// one jukebox per program, shared by its CDJ slots.
inline constexpr std::int16_t kJukeboxProgram = -1;

// Keeps the handle of the program started for each slot: a slot whose
// program still runs gets no second one, and the programs still running are
// ended when their slot's player is unloaded and when the keeper goes.
//
// The keeper writes down the identity of each program it starts (its id and
// start time, and the computer's boot) in its file before the program runs
// (it is started held), so that the keeper of the next run finds the
// programs a run that did not end them left behind (killed as it started
// one, a window that had not shown yet): each slot's set-up takes its
// program left behind as its own (TakeLeftBehind; then it runs and ends as
// one started here) or ends it (EndLeftBehind). Host thread only.
class SlotPrograms {
 public:
  // How long a program asked to end may take before it is killed.
  static constexpr std::chrono::milliseconds kGrace{2000};

  // `kept_file` answers the path of the file where the programs started are
  // written down, at each use (its folder made when missing); none, or an
  // empty path: they are not.
  explicit SlotPrograms(std::function<std::filesystem::path()> kept_file = {}) : kept_file_(std::move(kept_file)) {}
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
  // slot has ended (process::EndWatch); none when the slot has no program
  // started here (one taken is looked at instead).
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

  // The program a run before this one started for the slot and left
  // running, while it runs and is not the slot's program here; nothing else.
  std::optional<process::ProcessIdentity> LeftBehind(std::int16_t slot);
  // The program left behind becomes the slot's program. False when there is
  // none, or the slot has a program of its own here.
  bool TakeLeftBehind(std::int16_t slot);
  // Ends the program left behind for the slot (asked to end, then killed
  // after `grace`). True when it ran.
  bool EndLeftBehind(std::int16_t slot, std::chrono::milliseconds grace = kGrace);
  // The identity of the slot's program (started here or taken) while it runs.
  std::optional<process::ProcessIdentity> ProgramOf(std::int16_t slot);

 private:
  // Reads the programs written down by the run before, once.
  void ReadLeftBehind();
  // Writes down the programs of the slots now (those taken too).
  void WriteDown() noexcept;

  std::function<std::filesystem::path()> kept_file_;
  std::map<std::int16_t, process::ChildProcess> programs_;
  // Programs left behind by the run before and taken, by slot.
  std::map<std::int16_t, process::ProcessIdentity> taken_;
  // The programs the run before wrote down, by slot, not taken nor ended yet.
  std::map<std::int16_t, process::ProcessIdentity> left_behind_;
  bool left_behind_read_ = false;
};

}  // namespace kvo
