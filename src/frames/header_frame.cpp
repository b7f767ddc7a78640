#include "frames/frame_common.h"
#include "frames/frame_pages.h"
#include "runtime/host_log.h"
#include "web/page_header.h"

namespace kvo::frames {

void CorvaneR0(RuntimeState& state, web::RequestContext& r) {
  runtime::TrapAndLog(state, "CorvaneR0", [&] {
    // The same background attributes as the frames' own body tags. The title
    // is empty: the header shows its title as text.
    const std::string body = state.settings.gStyle.bga.empty()
                                 ? "bgcolor='" + Html(state.settings.gStyle.bca) + "'"
                                 : "bgcolor='#000000' background='" +
                                       Html(state.settings.gBakPath + state.settings.gStyle.rbc + state.settings.gStyle.bga) +
                                       "_bg.gif'";
    r.gPageBuffer.Add(web::RunCustomHeader(state, r, ",," + body + ",,nostyle"));
  });
  r.gPageBuffer.Add("</BODY></HTML>");
}

}  // namespace kvo::frames
