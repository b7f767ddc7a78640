#pragma once

// The album picker pages' requests (Frame "Picker"): add an album or a
// track to the current player's playlist, clear it, or save it as a .pla
// playlist with its .m3u twin. Every request is answered with a page that
// sends the browser back. Host thread, inside one request.

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::frames {

void CorvanePicker(runtime::RuntimeState& state, web::RequestContext& r);

// Writes the .m3u twin of .pla lines ("CDJID track", track zero-based or -1
// for the whole album) to `m3u_file`: "#EXTM3U", then each track the library
// holds. The file is written beside and renamed over the old one. Throws
// when the library or the file cannot be used; a track that fails is logged
// ("WriteM3uTrack cdjid=..., tracknum=...") and left out.
void PickerPlaToM3u(runtime::RuntimeState& state, const std::vector<std::string>& pla_entries,
                    const std::filesystem::path& m3u_file);

}  // namespace kvo::frames
