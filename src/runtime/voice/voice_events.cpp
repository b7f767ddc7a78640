/*
 * Turns the configured phrases into grammars and stores them in two host events, one for the
 * playlist command and one for the others. Both builders end in makeVREvent, which rewrites an
 * existing event's grammar or defines the event with its fields. The playlist builder also narrows
 * the shared gBrowserPlaylists, so that list must be filled beforehand.
 */
#include <string>

#include "common/fast_string.h"
#include "common/variant.h"
#include "common/vb_error.h"
#include "platform/db/record_set.h"
#include "players/player.h"
#include "runtime/devices/device_log.h"
#include "runtime/devices/host_events.h"
#include "runtime/voice/default_player.h"
#include "runtime/voice/voice_commands.h"

namespace kvo::runtime {
namespace {

constexpr std::int16_t kVoiceEventAbsTime = 7;
constexpr std::int32_t kVoiceEventMisc = 16392;  // &H4008
constexpr std::int16_t kVoiceEventMisc2 = 9;
constexpr std::string_view kEventTime = "1";

// A command beyond the end of gVRButtons gives the empty string, which the builders treat as no
// phrase; it is static so that the returned reference stays valid.
const std::string& Phrase(const RuntimeState& state, VoiceCommand command) {
  static const std::string kNone;
  const auto n = static_cast<std::size_t>(command);
  return n < state.gVRButtons.size() ? state.gVRButtons[n] : kNone;
}

}  // namespace

void BuildVREvents(RuntimeState& state) noexcept {
  // This call stands outside the trap below and has its own, so a failure there does not keep the
  // control event from being built.
  MakeVRPlaylist(state);
  TrapAndLogNumber(state, "BuildVREvents", [&] {
    FastString grammar;
    bool any = false;
    for (int n = 0; n < kVoiceCommandCount; ++n) {
      if (n == static_cast<int>(VoiceCommand::Playlist)) continue;
      const std::string& phrase = Phrase(state, static_cast<VoiceCommand>(n));
      if (phrase.empty()) continue;
      // The first phrase opens the bracket and later ones follow a bar: "next" and "stop" give
      // "(next|stop)".
      grammar.Add(any ? "|" : "(");
      grammar.Add(phrase);
      any = true;
    }
    if (!any) return;
    grammar.Add(")");
    makeVREvent(state, "Control", grammar.Value(), true);
  });
}

void MakeVRPlaylist(RuntimeState& state) noexcept {
  TrapAndLogNumber(state, "MakeVRPlaylist", [&] {
    const std::string type = DefaultPlayer(state).PlaylistType();
    // Only the last three characters of the type are compared with the Type field; a shorter type
    // is used whole.
    const std::string extension = type.size() > 3 ? type.substr(type.size() - 3) : type;
    state.settings.gBrowserPlaylists.Filter({db::Criterion{"Type", db::Value(extension)}});
    const std::string& phrase = Phrase(state, VoiceCommand::Playlist);
    if (phrase.empty() || state.settings.gBrowserPlaylists.RecordCount() == 0) return;
    FastString grammar;
    grammar.Add("(");
    grammar.Add(phrase);
    grammar.Add(")(");
    bool first = true;
    for (state.settings.gBrowserPlaylists.MoveFirst(); !state.settings.gBrowserPlaylists.Eof(); state.settings.gBrowserPlaylists.MoveNext()) {
      if (!first) grammar.Add("|");
      grammar.Add(state.settings.gBrowserPlaylists.Get(std::size_t{0}).AsText());
      first = false;
    }
    grammar.Add(")");
    makeVREvent(state, "Playlist", grammar.Value(), true);
  });
}

void makeVREvent(RuntimeState& state, std::string_view name, std::string_view grammar, bool update) noexcept {
  TrapAndLogNumber(state, "makeVREvent", [&] {
    const std::string full_name = std::string(kVoiceEventPrefix) + std::string(name);
    if (auto event = EventExistsByName(state, full_name)) {
      if (update) event->Set("vcmd", Variant(grammar));
      return;
    }
    auto event = DefineTimeEvent(state, full_name, kVoiceEventGroup, kEventTime, kVoiceEventAction);
    // Thrown inside the trap, so it is logged under makeVREvent with its number and does not reach
    // the caller.
    if (!event) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
    event->Set("ev_abs_time", Variant(kVoiceEventAbsTime));
    event->Set("misc", Variant(kVoiceEventMisc));
    event->Set("misc2", Variant(kVoiceEventMisc2));
    event->Set("vcmd", Variant(grammar));
  });
}

}  // namespace kvo::runtime
