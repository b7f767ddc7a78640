/*
 * Pauses players during host speech, in two parts joined by gSpeakingDevice. makeIsSpeakingEvent
 * finds the speaking device, stores its code and creates the events its values trigger. IsSpeaking
 * reads that device and pauses or resumes the slots, with gPausedForSpeech remembering which ones
 * to resume. It does nothing until a code has been stored.
 */
#include "runtime/devices/speaking.h"

#include <array>
#include <string>

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "players/player.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/devices/host_events.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
namespace {

constexpr const char* kSpeakingInterface = "Is Speaking";
constexpr const char* kEventGroup = "kvoMusic";
constexpr const char* kEventAction = "&hs.GetPlugins(\"kvoMusic\").IsSpeakingEvent()";
constexpr std::int16_t kTriggeredByDevice = 12;
constexpr std::int32_t kSpeakingEventMisc = 16384;

struct SpeakingEvent {
  const char* name;
  std::int16_t device_value;
};
constexpr std::array kSpeakingEvents = {SpeakingEvent{"kvoMusic Is Speaking", 1},
                                        SpeakingEvent{"kvoMusic Is Not Speaking", 0}};

bool LocalAndEnabled(const RuntimeState& state, int slot) {
  return state.gRemoteServer[slot].empty() && state.slots.gPlayerEnabled[slot];
}

}  // namespace

namespace devices {

void makeIsSpeakingEvent(RuntimeState& state) noexcept {
  TrapAndLog(state, "makeIsSpeakingEvent", [&] {
    const auto device = FindDeviceByInterface(state, kSpeakingInterface);
    if (!device) return;
    const std::int32_t ref = ToLong(device->Get("ref"));
    if (ref == 0) return;
    // Stored before the events are made, so IsSpeaking has its device even when their creation
    // fails.
    state.devices.gSpeakingDevice = ToText(device->Get("hc")) + ToText(device->Get("dc"));
    for (const SpeakingEvent& wanted : kSpeakingEvents) {
      if (EventExistsByName(state, wanted.name)) continue;
      // The time "1" makes DefineTimeEvent set up a one-second recurring event; the fields below
      // then turn it into a device trigger.
      const auto event = DefineTimeEvent(state, wanted.name, kEventGroup, "1", kEventAction);
      if (!event) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
      event->Set("ev_abs_time", Variant(kTriggeredByDevice));
      event->Set("ev_trig_hc", Variant(ref));
      event->Set("ev_trig_dc", Variant(std::int16_t{0}));
      // ev_time carries the device value that fires the event, 1 or 0, in place of a time.
      event->Set("ev_time", Variant(wanted.device_value));
      event->Set("misc", Variant(kSpeakingEventMisc));
    }
  });
}

}  // namespace devices

void IsSpeaking(RuntimeState& state) noexcept {
  constexpr std::string_view kName = "IsSpeaking";
  if (state.devices.gSpeakingDevice.empty()) return;
  bool speaking = false;
  // After a failed read the players and their marks stay as they are, since it is not known
  // whether speech goes on.
  if (!TrapAndLog(state, kName, [&] { speaking = state.host.Hs().DeviceValue(state.devices.gSpeakingDevice) == 1; })) return;
  for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (!LocalAndEnabled(state, slot)) continue;
    TrapAndLog(state, kName, [&] {
      if (speaking) {
        Player& player = state.slots.At(slot);
        // Leaves this slot's step, not the loop. A player that was not playing gets no new mark
        // here, and one paused by an earlier call keeps its mark.
        if (player.GetPlayerStatus() != "playing") return;
        // Marked before the pause, so a PausePlayer that fails after stopping the player still
        // leads to a resume.
        state.gPausedForSpeech[slot] = true;
        player.PausePlayer();
      } else if (state.gPausedForSpeech[slot]) {
        state.slots.At(slot).PlayPlayer();
      }
    });
    // A resume that failed is not tried again at the next end of speech.
    if (!speaking) state.gPausedForSpeech[slot] = false;
  }
}

}  // namespace kvo::runtime
