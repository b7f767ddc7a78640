#include "plugin/frames.h"

#include <array>

#include "common/text.h"
#include "frames/album_picker_requests.h"
#include "frames/cover_frame.h"
#include "frames/frame_pages.h"
#include "frames/lyrics_window.h"
#include "frames/wmp_client_page.h"
#include "platform/host/web_request.h"
#include "runtime/host_log.h"
#include "web/monitor.h"
#include "web/request_changes.h"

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

// The frames' own change rules, beside the shared ones: what each builder
// acts on when the request carries it.
bool GraphicButtonPressed(const host::WebRequest& request) { return !runtime::QueryItem(request, "cv.x").empty(); }
bool PlaylistChosenOrCopied(const host::WebRequest& request) {
  return !Trim(runtime::QueryItem(request, "pla")).empty() || !runtime::QueryItem(request, "burn").empty();
}
bool ItemChosen(const host::WebRequest& request) { return !runtime::QueryItem(request, "pointer").empty(); }

using web::ChangesAlways;
using web::ChangesNothing;
using web::ChangesWithItsAction;

const std::array<web::FrameRow, 17> kFrames{{
    {"", frames::CorvaneHTML, ChangesNothing},
    {"B1", frames::BackgroundFrame, ChangesNothing},
    {"B2", frames::BackgroundFrame, ChangesNothing},
    {"R0", frames::CorvaneR0, ChangesNothing},
    {"R1C1A", frames::HandleGraphicButton, GraphicButtonPressed},
    {"R1C1B", frames::CorvaneR1C1B, ChangesWithItsAction},  // the cover pressed
    {"R1C2A", frames::CorvaneR1C2A, PlaylistChosenOrCopied},
    {"R1C2B", frames::CorvaneR1C2B, ChangesNothing},
    {"R1C2C", frames::CorvaneR1C2C, ChangesWithItsAction},  // a player chosen
    {"R1C2V", frames::CorvaneR1C2V, ChangesNothing},        // it only shows the volume
    {"R2A", frames::CorvaneR2A, ItemChosen},
    {"R2B", frames::CorvaneR2B, ChangesWithItsAction},  // a button pressed
    {"Monitor", Monitor, web::MonitorPollChanges},
    {"Window", frames::CorvaneWindow, ChangesNothing},                // lyrics and biography, looked up
    {"Playlist", frames::PlaylistFrameAction, ChangesWithItsAction},  // a jukebox playlist item
    {"Picker", frames::CorvanePicker, ChangesWithItsAction},          // an album picker's Add, Play, Save
    // A new page takes the browser's player; a report sets its state.
    {"WMP", frames::WMPClientPage, ChangesAlways},
}};

}  // namespace

web::FrameTable Frames() noexcept { return kFrames; }

}  // namespace kvo::plugin
