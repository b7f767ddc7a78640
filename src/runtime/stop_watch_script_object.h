#pragma once

#include "platform/script/script_host_object.h"
#include "runtime/stop_watch.h"

namespace kvo::runtime {

// A stopwatch as the scripts create and use it (StopWatch()): the members
// StartTime, StopTime, Count, Last, Min, Max, Average and Report by name,
// matched without regard to case; the properties are read by calling them.
class StopWatchScriptObject final : public script::ScriptHostObject {
 public:
  // Throws VbError kErrNoSuchMember for another name, kErrWrongArgumentCount
  // when given arguments, kErrOverflow as StopWatch::StopTime throws it.
  Variant Call(std::string_view member, const std::vector<Variant>& arguments) override;

 private:
  StopWatch watch_;
};

}  // namespace kvo::runtime
