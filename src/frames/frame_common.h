#pragma once

// What several frame pages share. Internal to src/frames.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime_state.h"
#include "runtime/script/hooks.h"
#include "web/request_context.h"

namespace kvo::frames {

using runtime::RuntimeState;

// The address every frame page and form of the interface goes to.
inline constexpr std::string_view kPage = "/kvoMusic/kvoMusic.asp";

// Entry gScreenIndex of a screen-size list. An index the list lacks is
// logged under `trap_name` (as a failed step) and entry 0 is used; throws
// VbError 9 when the list is empty.
std::string LayoutEntry(RuntimeState& state, web::RequestContext& r, const std::vector<std::string>& list, std::string_view trap_name);

// Text for an HTML page: outside text shown as text or put into a
// quoted attribute.
std::string Html(std::string_view text);

// The hook rule, then the member: offers the action to `hook` (slot number
// as parameter) and, unless vetoed, calls the player member `member` of the
// slot, then `then`; the hook and the member pass the slot's door as one
// command (runtime::OfferThenDo), at once or in their turn. `member` is a
// literal. Throws what the member throws when it runs at once (VbError 438
// for a member the player's kind lacks).
void HookThenMember(RuntimeState& state, int slot, runtime::Hook hook, std::string_view member,
                    std::function<void()> then = {});

// Runs a value hook of the user script: its answer as text, empty with
// scripting off or without a user script.
std::string AskScript(RuntimeState& state, runtime::Hook hook, std::string_view parameter);

// A field of the request's playlist record; throws VbError 9 past its end.
std::string PlaylistField(const web::RequestContext& r, std::size_t index);

}  // namespace kvo::frames
