#pragma once

// Pausing the local players while the host speaks. Host thread only.

#include "runtime/runtime_state.h"

namespace kvo::runtime {

namespace devices {

// When a host device of interface "Is Speaking" exists: creates the events
// "kvoMusic Is Speaking" and "kvoMusic Is Not Speaking" (group "kvoMusic")
// that the device's values 1 and 0 trigger and that call the plug-in's
// IsSpeakingEvent, each only when no event has its name; and takes that
// device's code as gSpeakingDevice. A failure is logged as "makeIsSpeakingEvent".
// GetIni calls it when the host lists the plug-in "Is Speaking".
void makeIsSpeakingEvent(RuntimeState& state) noexcept;

}  // namespace devices

// While the speaking device's value is 1, pauses every local enabled player
// that is playing and marks it; otherwise resumes the marked local enabled
// players and clears their marks. Nothing while gSpeakingDevice is empty.
// Failures are logged as "IsSpeaking" and the next slot is done.
void IsSpeaking(RuntimeState& state) noexcept;

}  // namespace kvo::runtime
