#pragma once

// Host events of the plug-in, on both host generations. Host thread only.

#include <memory>
#include <string_view>

#include "platform/host/host_objects.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Creates a host event in `group` that runs every day: at a time of day when
// `time` holds the letter M ("10:30 PM"), else every `time` seconds. The
// action is a script command when it holds "&" or ".txt", a script file under
// the host's Scripts folder when it holds another ".", else the name of the
// event to run. Returns the event for the caller's further fields; nullptr
// after a failure, which is logged as "DefineTimeEvent" and the error number.
std::shared_ptr<host::HostEvent> DefineTimeEvent(RuntimeState& state, std::string_view name, std::string_view group,
                                                 std::string_view time, std::string_view action);

// The first event, in the host's order, whose Name equals `name` without
// regard to case; nullptr when none does. A failure is logged as "EventExistsByName".
std::shared_ptr<host::HostEvent> EventExistsByName(RuntimeState& state, std::string_view name);

}  // namespace kvo::runtime
