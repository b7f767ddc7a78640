#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace kvo::host {

// A device or event object of the host. Fields are read and written by their
// host names, compared without regard to case ("location", "dev_type_string",
// "hc", "dc", "interface", "misc", "Name", "ref", "Buttons" for devices;
// "ev_abs_time", "ev_time", "rec_mins", "rec_secs", "scripts", "ev_app_path",
// "events", "ev_days", "Group", "misc", "Name" for events). Writing a field
// updates the host's table at once. A field never written reads as empty.
// Host thread only.
class HostObject {
 public:
  virtual ~HostObject() = default;
  virtual Variant Get(std::string_view field) const = 0;
  virtual void Set(std::string_view field, const Variant& value) = 0;
};

using HostDevice = HostObject;
using HostEvent = HostObject;

// The newer host's way of listing devices and events: walk with GetNext until
// Finished; CountChanged tells that the table changed during the walk.
class HostEnumerator {
 public:
  virtual ~HostEnumerator() = default;
  virtual bool Finished() = 0;
  virtual bool CountChanged() = 0;
  // The next object, or nullptr.
  virtual std::shared_ptr<HostObject> GetNext() = 0;
};

// What the host calls when an event registered with RegisterEventCB fires:
// the event's parameters as the host passes them.
class HostEventListener {
 public:
  virtual ~HostEventListener() = default;
  virtual void HSEvent(const std::vector<Variant>& parms) = 0;
};

}  // namespace kvo::host
