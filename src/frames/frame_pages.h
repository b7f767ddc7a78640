#pragma once

// The pages of the browser interface's frames and the actions their hidden
// twins receive. Each builder appends its page (or nothing, for an action)
// to the request's gPageBuffer; the plug-in's frame table names them by
// their Frame values. Every builder traps its own steps and logs a failed
// one under its own name; none throws. Host thread, inside one request.

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::frames {

using runtime::RuntimeState;

// The frameset (no Frame value): hidden frames of zero height and the
// visible frames, sized for the client's screen.
void CorvaneHTML(RuntimeState& state, web::RequestContext& r);
// The empty filler page of Frame "B1" and "B2".
void BackgroundFrame(RuntimeState& state, web::RequestContext& r);
// The header strip (Frame "R0"): the host web site's page header.
void CorvaneR0(RuntimeState& state, web::RequestContext& r);
// The click on the now-playing picture (Frame "R1C1A"): its position as a
// percentage, handed to the user script.
void HandleGraphicButton(RuntimeState& state, web::RequestContext& r);
// The playlist choice (Frame "R1C2A"): the page, or, with pla set, the
// chosen playlist loaded and played; with burn set, the copy-tracks script.
void CorvaneR1C2A(RuntimeState& state, web::RequestContext& r);
// The now-playing page (Frame "R1C2B") with its running clock.
void CorvaneR1C2B(RuntimeState& state, web::RequestContext& r);
// The player icons (Frame "R1C2C"): the page that starts the Monitor poll,
// or, with ClientAction "player" & slot, the client's choice of player.
void CorvaneR1C2C(RuntimeState& state, web::RequestContext& r);
// The volume (Frame "R1C2V").
void CorvaneR1C2V(RuntimeState& state, web::RequestContext& r);
// The play items (Frame "R2A"): the page, or, with pointer set, that item played.
void CorvaneR2A(RuntimeState& state, web::RequestContext& r);
// The button bar (Frame "R2B"): the page, or, with ClientAction set, the press.
void CorvaneR2B(RuntimeState& state, web::RequestContext& r);
// The jukebox playlist forms' Play and Delete (Frame "Playlist").
void PlaylistFrameAction(RuntimeState& state, web::RequestContext& r);

}  // namespace kvo::frames
