/*
 * Drains or discards the queue of held calls and words the names of those dropped. Release,
 * running calls from the front, and LoadEnded share loaded_, which decides whether a load's calls
 * run or vanish. Forget empties the queue and returns names in the form CountedNames takes.
 */
#include "players/held_calls.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "players/player_members.h"

namespace kvo {

bool HeldCalls::IsCommand(const Call& call) noexcept { return FindMember(call.member, MemberCall::Method) != nullptr; }

void HeldCalls::Release(const std::function<bool()>& waits, const Drop& drop, const Failed& failed) {
  if (releasing_) return;
  releasing_ = true;
  while (!calls_.empty() && !waits()) {
    // The call leaves the queue before it runs, because it may itself hold further calls or forget
    // them all.
    Call call = std::move(calls_.front());
    calls_.pop_front();
    if (call.kind == Kind::kOfLoad && !loaded_) continue;
    if (drop && drop(call)) {
      if (call.kind == Kind::kLoad) loaded_ = false;  // its calls go with it
      continue;
    }
    // What follows belongs to the load about to run, until it ends otherwise.
    if (call.kind == Kind::kLoad) loaded_ = true;
    try {
      // A load that ends within its own run can report LoadEnded(false), and that stands, since
      // loaded_ was set before the run.
      call.run();
    } catch (const std::exception& error) {
      if (failed) failed(call, error);
    } catch (...) {
      if (failed) failed(call, std::runtime_error("unknown error"));
    }
  }
  releasing_ = false;
}

std::vector<std::string_view> HeldCalls::Forget() {
  std::vector<std::string_view> commands;
  for (const Call& call : std::exchange(calls_, {})) {
    // One that belongs to the load they followed goes with it unnamed.
    if (call.kind != Kind::kOfLoad && IsCommand(call)) commands.push_back(call.member);
  }
  return commands;
}

std::string CountedNames(std::span<const std::string_view> members) {
  std::vector<std::pair<std::string_view, int>> counts;
  for (const std::string_view member : members) {
    // Counting keeps the order of first appearance: NextTrack, PausePlayer, NextTrack gives
    // "NextTrack (2 times), PausePlayer".
    const auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& count) { return count.first == member; });
    if (found != counts.end()) {
      ++found->second;
    } else {
      counts.emplace_back(member, 1);
    }
  }
  std::string text;
  for (const auto& [member, count] : counts) {
    if (!text.empty()) text += ", ";
    text += member;
    if (count > 1) text += " (" + std::to_string(count) + " times)";
  }
  return text;
}

}  // namespace kvo
