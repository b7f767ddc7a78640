#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::web {

using runtime::RuntimeState;

// Builds the state one request works from: client address, screen size, the
// client's player (stored per client), the query values and a snapshot of
// the current player's status. Each step is trapped; a failure is logged as
// "GetCurrentStatus " with a step marker, screen index and player, and leaves
// the values it would have set unchanged. Needs gRequest.
void GetCurrentStatus(RuntimeState& state, RequestContext& r);

// True when the playlist record holds the current album as one whole-album
// item; sets gPlainArtist and gPlainAlbum.
bool AlbumPlaylist(RequestContext& r);

// The name without a leading "The " or a trailing ", The", cleaned by NoNasties.
std::string NoThe(std::string_view name);

// The text without HTML tags and without "&nbsp;" / "&nbsp" (any case).
std::string StripHTML(std::string_view text);

// The longest leading part of the text that is a number, trimmed; else "0".
std::string MakeNumber(std::string_view text);

}  // namespace kvo::web
