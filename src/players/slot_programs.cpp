#include "players/slot_programs.h"

namespace kvo {

SlotPrograms::~SlotPrograms() { EndAll(); }

bool SlotPrograms::Start(std::int16_t slot, const std::string& program, const std::vector<std::string>& arguments) {
  if (Runs(slot)) return false;
  programs_.insert_or_assign(slot, process::ChildProcess::Start(program, arguments));
  return true;
}

bool SlotPrograms::Runs(std::int16_t slot) {
  const auto found = programs_.find(slot);
  return found != programs_.end() && found->second.Running();
}

std::optional<process::EndWatch> SlotPrograms::WatchEnd(std::int16_t slot, EventLoop& loop,
                                                        std::function<void()> ended) {
  const auto found = programs_.find(slot);
  if (found == programs_.end()) return std::nullopt;
  return std::optional<process::EndWatch>(std::in_place, loop, found->second, std::move(ended));
}

void SlotPrograms::AskToEnd(std::int16_t slot) {
  const auto found = programs_.find(slot);
  if (found != programs_.end() && found->second.Running()) found->second.Terminate();
}

void SlotPrograms::End(std::int16_t slot) {
  const auto found = programs_.find(slot);
  if (found == programs_.end()) return;
  found->second.End(kGrace);
  programs_.erase(found);
}

bool SlotPrograms::Kill(std::int16_t slot) {
  const auto found = programs_.find(slot);
  if (found == programs_.end()) return false;
  const bool ran = found->second.Running();
  found->second.End(std::chrono::milliseconds(0));
  programs_.erase(found);
  return ran;
}

void SlotPrograms::EndAll() noexcept {
  std::vector<process::ChildProcess*> running;
  for (auto& [slot, program] : programs_) running.push_back(&program);
  process::EndTogether(running, kGrace);
  programs_.clear();
}

}  // namespace kvo
