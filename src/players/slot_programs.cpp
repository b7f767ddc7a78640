/*
 * Keeps the program of each slot in one of two maps, started here as a child process or taken over
 * from an earlier run by its identity, and mirrors both in a file. A later run reads that file
 * into a third map, from which a program is taken or ended. A slot is never in both of the first
 * two maps: Start drops the taken entry, and TakeLeftBehind refuses a slot that has a started one.
 * The file is read before it is first rewritten, or what the earlier run left would be lost.
 */
#include "players/slot_programs.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/replaced_file.h"

namespace kvo {
namespace {

using Clock = std::chrono::steady_clock;

// How often a program asked to end is looked at.
constexpr std::chrono::milliseconds kEndLook{20};

// Ends the programs identified: asks each to end, gives them `grace` in
// all, then kills those left and waits a moment for them to go.
void EndIdentified(const std::vector<process::ProcessIdentity>& programs, std::chrono::milliseconds grace) noexcept {
  const auto all_gone = [&] {
    for (const process::ProcessIdentity& program : programs) {
      if (process::StillRuns(program)) return false;
    }
    return true;
  };
  const auto wait = [&](std::chrono::milliseconds bound) {
    // Returns as soon as all are gone, so the bound is only the longest wait; a bound of 0 does
    // not sleep, and the kill follows the request to end directly.
    const Clock::time_point until = Clock::now() + bound;
    while (!all_gone() && Clock::now() < until) std::this_thread::sleep_for(kEndLook);
  };
  for (const process::ProcessIdentity& program : programs) process::SignalProcess(program, SIGTERM);
  wait(grace);
  for (const process::ProcessIdentity& program : programs) process::SignalProcess(program, SIGKILL);
  wait(std::chrono::milliseconds(1000));
}

// Starts with '#', which ReadLeftBehind skips.
constexpr std::string_view kFileHeading =
    "# The player programs kvoMusic started for its slots: slot (-1: the jukebox), process id, start time\n";

}  // namespace

SlotPrograms::~SlotPrograms() { EndAll(); }

bool SlotPrograms::Start(std::int16_t slot, const std::string& program, const std::vector<std::string>& arguments) {
  if (Runs(slot)) return false;
  // Only an ended program can be left here. Its entry has to go, because the lookups ask taken_
  // first and would answer for it instead of the new one.
  taken_.erase(slot);
  // Written down before it runs: a kill of this program at any moment leaves
  // no program running that the file does not name (a program held whose
  // starter is gone ends unrun).
  process::ChildProcess& started =
      programs_.insert_or_assign(slot, process::ChildProcess::StartHeld(program, arguments)).first->second;
  WriteDown();
  try {
    started.Release();
  } catch (const std::exception&) {
    // The program never ran, so both the entry and its line in the file are withdrawn before the
    // caller gets the exception.
    programs_.erase(slot);
    WriteDown();
    throw;
  }
  return true;
}

bool SlotPrograms::Runs(std::int16_t slot) {
  if (const auto taken = taken_.find(slot); taken != taken_.end()) return process::StillRuns(taken->second);
  const auto found = programs_.find(slot);
  return found != programs_.end() && found->second.Running();
}

std::optional<process::EndWatch> SlotPrograms::WatchEnd(std::int16_t slot, EventLoop& loop,
                                                        std::function<void()> ended) {
  // Looks among the started programs only: a taken one has no ChildProcess to watch, so the caller
  // gets nothing for it.
  const auto found = programs_.find(slot);
  if (found == programs_.end()) return std::nullopt;
  return std::optional<process::EndWatch>(std::in_place, loop, found->second, std::move(ended));
}

void SlotPrograms::AskToEnd(std::int16_t slot) {
  if (const auto taken = taken_.find(slot); taken != taken_.end()) {
    // The entry stays, so Runs goes on answering true until the program has really gone.
    process::SignalProcess(taken->second, SIGTERM);
    return;
  }
  const auto found = programs_.find(slot);
  if (found != programs_.end() && found->second.Running()) found->second.Terminate();
}

void SlotPrograms::End(std::int16_t slot) {
  if (const auto taken = taken_.find(slot); taken != taken_.end()) {
    EndIdentified({taken->second}, kGrace);
    taken_.erase(taken);
    WriteDown();
    return;
  }
  const auto found = programs_.find(slot);
  if (found == programs_.end()) return;
  found->second.End(kGrace);
  programs_.erase(found);
  WriteDown();
}

bool SlotPrograms::Kill(std::int16_t slot) {
  if (const auto taken = taken_.find(slot); taken != taken_.end()) {
    // Looked at before the program is ended, since the answer tells whether there was one running
    // to kill.
    const bool ran = process::StillRuns(taken->second);
    EndIdentified({taken->second}, std::chrono::milliseconds(0));
    taken_.erase(taken);
    WriteDown();
    return ran;
  }
  const auto found = programs_.find(slot);
  if (found == programs_.end()) return false;
  const bool ran = found->second.Running();
  found->second.End(std::chrono::milliseconds(0));
  programs_.erase(found);
  WriteDown();
  return ran;
}

void SlotPrograms::EndAll() noexcept {
  if (programs_.empty() && taken_.empty()) return;
  std::vector<process::ProcessIdentity> taken;
  // The taken programs are asked first, so that they can wind down while EndTogether deals with
  // the started ones; EndIdentified then adds no grace of its own.
  for (const auto& [slot, program] : taken_) {
    taken.push_back(program);
    process::SignalProcess(program, SIGTERM);
  }
  std::vector<process::ChildProcess*> running;
  for (auto& [slot, program] : programs_) running.push_back(&program);
  process::EndTogether(running, kGrace);
  EndIdentified(taken, std::chrono::milliseconds(0));
  programs_.clear();
  taken_.clear();
  WriteDown();
}

std::optional<process::ProcessIdentity> SlotPrograms::LeftBehind(std::int16_t slot) {
  ReadLeftBehind();
  const auto found = left_behind_.find(slot);
  if (found == left_behind_.end()) return std::nullopt;
  // A program that has ended, or that the slot already holds, is not left behind. Without the
  // second test EndLeftBehind could end the slot's current program.
  if (!process::StillRuns(found->second) || ProgramOf(slot) == found->second) {
    left_behind_.erase(found);
    return std::nullopt;
  }
  return found->second;
}

bool SlotPrograms::TakeLeftBehind(std::int16_t slot) {
  const std::optional<process::ProcessIdentity> program = LeftBehind(slot);
  // Even an ended program still entered in programs_ refuses the take, which keeps the slot out of
  // both maps.
  if (!program || programs_.contains(slot)) return false;
  taken_.insert_or_assign(slot, *program);
  left_behind_.erase(slot);
  WriteDown();
  return true;
}

bool SlotPrograms::EndLeftBehind(std::int16_t slot, std::chrono::milliseconds grace) {
  const std::optional<process::ProcessIdentity> program = LeftBehind(slot);
  if (!program) return false;
  EndIdentified({*program}, grace);
  left_behind_.erase(slot);
  return true;
}

std::optional<process::ProcessIdentity> SlotPrograms::ProgramOf(std::int16_t slot) {
  if (const auto taken = taken_.find(slot); taken != taken_.end()) {
    if (process::StillRuns(taken->second)) return taken->second;
    return std::nullopt;
  }
  const auto found = programs_.find(slot);
  if (found == programs_.end() || !found->second.Running()) return std::nullopt;
  return process::IdentityOf(found->second.Id());
}

void SlotPrograms::ReadLeftBehind() {
  if (left_behind_read_ || !kept_file_) return;
  const std::filesystem::path path = kept_file_();
  if (path.empty()) return;
  // Set only once there is a path, so a path that is still empty now is asked for again at the
  // next call.
  left_behind_read_ = true;
  std::ifstream file(path);
  std::string line;
  // Written in another boot of the computer, its ids name other processes.
  std::string boot;
  while (std::getline(file, line)) {
    if (line.starts_with('#')) continue;
    std::istringstream fields(line);
    if (line.starts_with("boot ")) {
      fields.ignore(5);
      fields >> boot;
      continue;
    }
    int slot = -2;
    process::ProcessIdentity program;
    // A line "3 4120 88123" gives slot 3, process 4120 and start 88123; "3 4120" lacks a field and
    // is skipped. The slot must fit the cast to int16_t below, and an id of 0 or less would signal
    // a process group, not one process.
    if (!(fields >> slot >> program.pid >> program.start) || slot < kJukeboxProgram || slot > INT16_MAX ||
        program.pid <= 0) {
      continue;
    }
    // The boot line has to come before the programs it covers; those read without one are dropped.
    if (boot.empty() || boot != process::BootId()) continue;
    left_behind_.insert_or_assign(static_cast<std::int16_t>(slot), program);
  }
}

void SlotPrograms::WriteDown() noexcept {
  if (!kept_file_) return;
  try {
    // What the run before left and is not met yet stays written down.
    ReadLeftBehind();
    std::map<std::int16_t, process::ProcessIdentity> written;
    for (const auto& [slot, program] : left_behind_) {
      if (process::StillRuns(program)) written.insert_or_assign(slot, program);
    }
    // A program still held already has its process id, so the write in Start can name it before
    // Release. A slot gets one line: its started or taken program replaces one left behind.
    for (auto& [slot, program] : programs_) {
      if (const auto identity = process::IdentityOf(program.Id())) written.insert_or_assign(slot, *identity);
    }
    for (const auto& [slot, program] : taken_) written.insert_or_assign(slot, program);
    const std::filesystem::path path = kept_file_();
    if (path.empty()) return;
    std::error_code ignored;
    // With no program to name, the file is removed, so a later run finds nothing to meet.
    if (written.empty()) {
      std::filesystem::remove(path, ignored);
      return;
    }
    std::ostringstream text;
    text << kFileHeading << "boot " << process::BootId() << '\n';
    for (const auto& [slot, program] : written) text << slot << ' ' << program.pid << ' ' << program.start << '\n';
    std::filesystem::create_directories(path.parent_path(), ignored);
    // Not synced: a crash of the system ends the programs it names too.
    ReplaceFileContents(path, text.str());
  } catch (const std::exception&) {
    // Not written down: a crash then leaves its programs to be found by their windows alone.
  }
}

}  // namespace kvo
