#pragma once

// The cover frame (Frame "R1C1B"): the current track's cover, or a random
// splash image, sized to the client's cover row; a click on it is offered to
// the user script. Host thread, inside one request.

#include <string>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::frames {

// The web path of the image to show for the request's track: the cover
// under coverPath, or a random splash image when the player reports no track
// ("00:15") or the cover text leaves no name. Not tested for existence.
std::string GetCover(runtime::RuntimeState& state, web::RequestContext& r);

// The size attribute of an image file for the client's cover row:
// "Height='N'" for a portrait or square picture (or one that cannot be
// read), "Width='N'" for a landscape one; N = RowCover's entry for the
// client's screen size, minus 11.
std::string CoverSizeAttribute(runtime::RuntimeState& state, web::RequestContext& r, const std::string& file);

// The page, or with ClientAction set and scripting on, the hook
// "CoverButton" run with the slot number and nothing answered.
void CorvaneR1C1B(runtime::RuntimeState& state, web::RequestContext& r);

}  // namespace kvo::frames
