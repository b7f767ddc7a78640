#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kvo::runtime {

struct RuntimeState;

// The shared state of the host device routines. Host thread only.
struct DeviceState {
  // Code of the host device whose value is 1 while the host speaks; empty
  // until the speaking events find the device of interface "Is Speaking".
  std::string gSpeakingDevice;
};

}  // namespace kvo::runtime
