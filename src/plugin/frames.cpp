#include "plugin/frames.h"

#include <array>

#include "web/monitor.h"

namespace kvo::plugin {
namespace {

using runtime::RuntimeState;

// The pages of the browser frames. Each builder below is where its frame's
// page is written; until then the frame answers an empty page.
void CorvaneHTML(RuntimeState&) {}
void BackgroundFrame(RuntimeState&) {}
void CorvaneR0(RuntimeState&) {}
void HandleGraphicButton(RuntimeState&) {}
void CorvaneR1C1B(RuntimeState&) {}
void CorvaneR1C2A(RuntimeState&) {}
void CorvaneR1C2B(RuntimeState&) {}
void CorvaneR1C2C(RuntimeState&) {}
void CorvaneR1C2V(RuntimeState&) {}
void CorvaneR2A(RuntimeState&) {}
void CorvaneR2B(RuntimeState&) {}
void CorvaneWindow(RuntimeState&) {}
void PlaylistFrameAction(RuntimeState&) {}
void CorvanePicker(RuntimeState&) {}
void WMPClientPage(RuntimeState&) {}

// The cover frame's image address of the request's player, as the cover
// frame (CorvaneR1C1B) shows it; none while that frame writes no image.
std::optional<std::string> CoverFrameImage(RuntimeState&) { return std::nullopt; }

void Monitor(RuntimeState& state) { web::CorvaneMonitor(state, CoverFrameImage); }

const std::array<web::FrameRow, 17> kFrames{{
    {"", CorvaneHTML},
    {"B1", BackgroundFrame},
    {"B2", BackgroundFrame},
    {"R0", CorvaneR0},
    {"R1C1A", HandleGraphicButton},
    {"R1C1B", CorvaneR1C1B},
    {"R1C2A", CorvaneR1C2A},
    {"R1C2B", CorvaneR1C2B},
    {"R1C2C", CorvaneR1C2C},
    {"R1C2V", CorvaneR1C2V},
    {"R2A", CorvaneR2A},
    {"R2B", CorvaneR2B},
    {"Monitor", Monitor},
    {"Window", CorvaneWindow},
    {"Playlist", PlaylistFrameAction},
    {"Picker", CorvanePicker},
    {"WMP", WMPClientPage},
}};

}  // namespace

web::FrameTable Frames() noexcept { return kFrames; }

}  // namespace kvo::plugin
