#pragma once

#include <string>
#include <string_view>

#include <functional>
#include <optional>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::web {

using runtime::RuntimeState;

inline constexpr std::string_view kPageAddress = "/kvoMusic/kvoMusic.asp";

// The Monitor (Frame "Monitor"): compares the state the client echoes with
// the present state of its player and appends a hidden page whose commands
// and triggers bring the visible frames up to date, with the client's queued
// commands and trigger; or the watchdog page for ClientAction "WDTInstall".
// Errors are logged as "CorvaneMonitor " and the step; an answer is always
// written. `cover` gives the cover frame's image address of the request's
// player; nullopt (or an empty function): no cover image to address.
using CoverImageSource = std::function<std::optional<std::string>(RuntimeState& state, RequestContext& request)>;
void CorvaneMonitor(RuntimeState& state, RequestContext& r, const CoverImageSource& cover);

// The Monitor's change rule (FrameRow::changes): a poll that echoes a state
// (a ClientAction other than "WDTInstall") is handed what is queued for its
// browser, which is then no longer queued: a page of another site that
// polled so would take the browser's commands before its own page has them.
// The first poll and the watchdog's page change nothing.
bool MonitorPollChanges(const host::WebRequest& request);

// The nine-field state joined by "~" ("'" unchanged). Each field is made
// safe for the command language and the field split ("~", "|" and "^" become
// "-"), and the comparison uses the same form, so a well-behaved client's
// echo always equals the unchanged present state.
std::string GetMonitorState(RuntimeState& state, RequestContext& r);

// The current play item's text: "(ALBUM) artist: album" for a whole-album
// item, else "artist: album - track".
std::string GetPlaylistItem(RequestContext& r);

// Appends one trigger entry to gMonitorTriggers ("|" between entries).
void AddTrigger(RequestContext& r, std::string_view entry);

// Command items for the player icons, the status buttons and the cover image.
void UpdatePlayer(RuntimeState& state, RequestContext& r, int old_slot, int new_slot);
void UpdateStatus(RuntimeState& state, RequestContext& r, std::string_view old_status);
void UpdateCover(RuntimeState& state, RequestContext& r, const CoverImageSource& cover);

// The watchdog page: submits its form (to `form_attributes`) at once and then
// whenever its count, lowered once a second from `countdown`, falls below 0.
std::string HiddenFrameWDT(std::string_view form_attributes, std::string_view countdown,
                           std::string_view client_action, std::string_view frame_name);

// The poll period in whole seconds (setting PollForStateChangeTime).
int PollSeconds(const RuntimeState& state);
// The watchdog's count: three poll periods, and never less than three
// default periods (15 s) when the poll setting is 0 or below.
int WatchdogSeconds(const RuntimeState& state);

}  // namespace kvo::web
