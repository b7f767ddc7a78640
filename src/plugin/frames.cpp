#include "plugin/frames.h"

#include <array>

#include "frames/album_picker_requests.h"
#include "frames/cover_frame.h"
#include "web/monitor.h"
#include "web/wmp_client_page.h"

namespace kvo::plugin {
namespace {

using runtime::RuntimeState;
using web::RequestContext;

// The pages of the browser frames. Each builder below is where its frame's
// page is written; until then the frame answers an empty page.
void CorvaneHTML(RuntimeState&, RequestContext&) {}
void BackgroundFrame(RuntimeState&, RequestContext&) {}
void CorvaneR0(RuntimeState&, RequestContext&) {}
void HandleGraphicButton(RuntimeState&, RequestContext&) {}
void CorvaneR1C2A(RuntimeState&, RequestContext&) {}
void CorvaneR1C2B(RuntimeState&, RequestContext&) {}
void CorvaneR1C2C(RuntimeState&, RequestContext&) {}
void CorvaneR1C2V(RuntimeState&, RequestContext&) {}
void CorvaneR2A(RuntimeState&, RequestContext&) {}
void CorvaneR2B(RuntimeState&, RequestContext&) {}
void CorvaneWindow(RuntimeState&, RequestContext&) {}
void PlaylistFrameAction(RuntimeState&, RequestContext&) {}

// The cover frame's image address of the request's player, as the cover
// frame shows it.
std::optional<std::string> CoverFrameImage(RuntimeState& state, RequestContext& request) {
  return frames::GetCover(state, request);
}

void Monitor(RuntimeState& state, RequestContext& request) { web::CorvaneMonitor(state, request, CoverFrameImage); }

const std::array<web::FrameRow, 17> kFrames{{
    {"", CorvaneHTML},
    {"B1", BackgroundFrame},
    {"B2", BackgroundFrame},
    {"R0", CorvaneR0},
    {"R1C1A", HandleGraphicButton},
    {"R1C1B", frames::CorvaneR1C1B},
    {"R1C2A", CorvaneR1C2A},
    {"R1C2B", CorvaneR1C2B},
    {"R1C2C", CorvaneR1C2C},
    {"R1C2V", CorvaneR1C2V},
    {"R2A", CorvaneR2A},
    {"R2B", CorvaneR2B},
    {"Monitor", Monitor},
    {"Window", CorvaneWindow},
    {"Playlist", PlaylistFrameAction},
    {"Picker", frames::CorvanePicker},
    {"WMP", web::WMPClientPage},
}};

}  // namespace

web::FrameTable Frames() noexcept { return kFrames; }

}  // namespace kvo::plugin
