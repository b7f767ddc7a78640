/*
 * Writes a small page that shows the current volume. A request that carries a ClientAction is
 * logged and gets no page.
 */
#include "frames/frame_common.h"
#include "frames/frame_pages.h"
#include "runtime/host_log.h"
#include "web/process_asp.h"

namespace kvo::frames {

void CorvaneR1C2V(RuntimeState& state, web::RequestContext& r) {
  constexpr std::string_view kTrap = "CorvaneR1C2V";
  runtime::TrapAndLog(state, kTrap, [&] { runtime::DebugLog(state, "R1C2V ClientAction=" + r.gClientAction); });
  if (!r.gClientAction.empty()) return;
  FastString& page = r.gPageBuffer;
  runtime::TrapAndLog(state, kTrap, [&] {
    page.Add("<HTML><HEAD>");
    web::WriteBodyTag(state, r);
    page.Add(">");
  });
  runtime::TrapAndLog(state, kTrap, [&] {
    // This leaves only the lambda: with the volume switched off, the page is still closed below
    // and shows an empty body.
    if (!state.settings.gShowVolume) return;
    const std::string colour = Html(state.settings.gStyle.tcc);
    page.Add("<center><font size='1' color='" + colour + "'> Volume</font><br><b><font size='3' color='" + colour +
             "'>" + Html(r.gCurrentVolume) + "</font></b></center>");
  });
  page.Add("</BODY></HTML>");
}

}  // namespace kvo::frames
