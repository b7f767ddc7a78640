#include "plugin/frames.h"

#include <array>

#include "frames/album_picker_requests.h"
#include "frames/cover_frame.h"
#include "frames/frame_pages.h"
#include "frames/lyrics_window.h"
#include "frames/wmp_client_page.h"
#include "web/monitor.h"

namespace kvo::plugin {
namespace {

using runtime::RuntimeState;
using web::RequestContext;

// The cover frame's image address of the request's player, as the cover
// frame shows it.
std::optional<std::string> CoverFrameImage(RuntimeState& state, RequestContext& request) {
  return frames::GetCover(state, request);
}

void Monitor(RuntimeState& state, RequestContext& request) { web::CorvaneMonitor(state, request, CoverFrameImage); }

const std::array<web::FrameRow, 17> kFrames{{
    {"", frames::CorvaneHTML},
    {"B1", frames::BackgroundFrame},
    {"B2", frames::BackgroundFrame},
    {"R0", frames::CorvaneR0},
    {"R1C1A", frames::HandleGraphicButton},
    {"R1C1B", frames::CorvaneR1C1B},
    {"R1C2A", frames::CorvaneR1C2A},
    {"R1C2B", frames::CorvaneR1C2B},
    {"R1C2C", frames::CorvaneR1C2C},
    {"R1C2V", frames::CorvaneR1C2V},
    {"R2A", frames::CorvaneR2A},
    {"R2B", frames::CorvaneR2B},
    {"Monitor", Monitor},
    {"Window", frames::CorvaneWindow},
    {"Playlist", frames::PlaylistFrameAction},
    {"Picker", frames::CorvanePicker},
    {"WMP", frames::WMPClientPage},
}};

}  // namespace

web::FrameTable Frames() noexcept { return kFrames; }

}  // namespace kvo::plugin
