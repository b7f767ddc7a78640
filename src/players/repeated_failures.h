#pragma once

// The failures of steps a player runs again and again (its poll, every
// second): the first failure of a step is written, the same failure after
// it counted, and their number written once the step succeeds, fails
// otherwise, or the player goes, so that a failure that lasts writes two
// lines, not one a second. Host thread only.

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>

#include "common/function_ref.h"

namespace kvo {

class PlayerLog;

class RepeatedFailures {
 public:
  // The log must outlive the object.
  explicit RepeatedFailures(PlayerLog& log) noexcept : log_(log) {}
  // Writes the counts still open.
  ~RepeatedFailures();
  RepeatedFailures(const RepeatedFailures&) = delete;
  RepeatedFailures& operator=(const RepeatedFailures&) = delete;

  // Runs one step as PlayerLog::Trap does: its failure is logged as
  // `message` (LogError) unless it is the failure the step had last time,
  // which is counted; "<message> repeated N more times" is written when
  // that failure ends. `step_name` tells the step apart from the others
  // (several steps may share a message).
  void Trap(std::string_view step_name, const std::string& message, FunctionRef<void()> step) noexcept;

 private:
  struct Failing {
    std::string message;
    std::string why;
    std::uint64_t more = 0;
  };
  void Failed(std::string_view step_name, const std::string& message, const std::exception& error) noexcept;
  void WriteCount(const Failing& failing) noexcept;

  PlayerLog& log_;
  // By step: the failure it had last time.
  std::map<std::string, Failing, std::less<>> failing_;
};

}  // namespace kvo
