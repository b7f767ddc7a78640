/*
 * Creates host events and finds them by name. DefineTimeEvent makes a new event through the
 * running generation's call, then fills in its time, its action and the common fields;
 * EventExistsByName walks the list of hsGetEventList. Both trap their failures, so a caller tests
 * for nullptr.
 */
#include "runtime/devices/host_events.h"

#include <string>

#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "runtime/devices/device_log.h"
#include "runtime/devices/host_calls.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
namespace {

constexpr std::int16_t kEveryDay = 127;
constexpr std::int32_t kEventMisc = 0x4000;
constexpr std::int16_t kAtTimeOfDay = 0;
constexpr std::int16_t kRecurring = 6;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::shared_ptr<host::HostEvent> DefineTimeEvent(RuntimeState& state, std::string_view name, std::string_view group,
                                                 std::string_view time, std::string_view action) {
  std::shared_ptr<host::HostEvent> result;
  TrapAndLogNumber(state, "DefineTimeEvent", [&] {
    std::shared_ptr<host::HostEvent> event;
    if (state.gIsHS2) {
      event = state.host.Hs().NewEventEx(name);
    } else {
      // The older host returns an index, which must fit 16 bits before the event can be fetched.
      event = state.host.Hs().GetEvent(CheckedInteger(state.host.Hs().NewEvent(name)));
    }
    if (!event) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
    if (Contains(time, "M") || Contains(time, "m")) {
      event->Set("ev_abs_time", Variant(kAtTimeOfDay));
      event->Set("ev_time", Variant(time));
    } else {
      // The seconds are a 16-bit number, split for the host: "90" gives rec_mins 1 and rec_secs
      // 30.
      const std::int16_t seconds = ToInteger(Variant(time));
      event->Set("ev_abs_time", Variant(kRecurring));
      event->Set("rec_mins", Variant(static_cast<std::int16_t>(seconds / 60)));
      event->Set("rec_secs", Variant(static_cast<std::int16_t>(seconds % 60)));
    }
    // Tested first because a command such as "&hs.Run()" also holds a dot and would otherwise be
    // taken for a file under Scripts.
    if (Contains(action, "&") || Contains(ToLowerAscii(action), ".txt")) {
      event->Set("scripts", Variant(action));
    } else if (Contains(action, ".")) {
      event->Set("ev_app_path", Variant(state.host.Hs().GetAppPath() + "/Scripts/" + std::string(action)));
    } else {
      event->Set("events", Variant(action));
    }
    event->Set("ev_days", Variant(kEveryDay));
    event->Set("Group", Variant(group));
    event->Set("misc", Variant(kEventMisc));
    // Set last, so a failure at an earlier field returns nullptr rather than a half-filled event.
    result = std::move(event);
  });
  return result;
}

std::shared_ptr<host::HostEvent> EventExistsByName(RuntimeState& state, std::string_view name) {
  std::shared_ptr<host::HostEvent> found;
  TrapAndLog(state, "EventExistsByName", [&] {
    // A failed listing comes back empty, so nullptr can also mean that the events could not be
    // read.
    for (const auto& event : hsGetEventList(state)) {
      if (event && EqualsNoCase(ToText(event->Get("Name")), name)) {
        found = event;
        return;
      }
    }
  });
  return found;
}

}  // namespace kvo::runtime
