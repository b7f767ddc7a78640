#pragma once

// The plug-in's host devices and events: the calls of both host generations,
// the device helpers, the player and playlist device layout, the role and
// composite devices, the speaking events and the start-up reset.

#include "runtime/devices/clear_status.h"    // IWYU pragma: export
#include "runtime/devices/device_helpers.h"  // IWYU pragma: export
#include "runtime/devices/device_layout.h"   // IWYU pragma: export
#include "runtime/devices/device_state.h"    // IWYU pragma: export
#include "runtime/devices/host_calls.h"      // IWYU pragma: export
#include "runtime/devices/host_events.h"     // IWYU pragma: export
#include "runtime/devices/host_version.h"    // IWYU pragma: export
#include "runtime/devices/role_devices.h"    // IWYU pragma: export
#include "runtime/devices/speaking.h"        // IWYU pragma: export
