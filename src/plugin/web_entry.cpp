/*
 * Answers a browser request with a page, building one at a time. gPageBusy marks a build in
 * progress; a request that meets it, or a disconnected database, gets a page that submits the same
 * values again.
 */
#include "plugin/web_entry.h"

#include "common/fast_string.h"
#include "common/text.h"
#include "platform/host/web_request.h"
#include "runtime/host_log.h"
#include "web/process_asp.h"

namespace kvo::plugin {

using namespace runtime;

std::string RetryPage(const host::WebRequest& request) {
  FastString page;
  page.Add("<HTML><HEAD>");
  page.Add("<SCRIPT LANGUAGE=\"JavaScript\">");
  page.Add("function TryLater() {");
  page.Add("setTimeout('document.hidden.submit()',500);");
  page.Add("};");
  page.Add("</SCRIPT>");
  page.Add("</HEAD><BODY onLoad='TryLater()'>");
  page.Add("<form name='hidden' method='get' action='");
  page.Add("/kvoMusic/kvoMusic.asp");
  page.Add("'>");
  // A value the request lacks is resubmitted empty.
  for (const char* name : {"ClientAction", "Frame", "pointer", "pla", "burn", "cv.x"}) {
    page.Add(std::string("<input type='hidden' name='") + name + "' value='");
    page.Add(HtmlEscape(QueryItem(request, name)));
    page.Add("'>");
  }
  page.Add("</form>");
  page.Add("</BODY></HTML>");
  return page.Value();
}

std::string CorvaneAsp(RuntimeState& state, host::WebRequest& request, host::WebResponse& response,
                       web::FrameTable frames) {
  // Returns without touching gPageBusy, which belongs to the request being built.
  if (state.gPageBusy || state.gDBDisconnected) {
    std::string retry;
    TrapAndLog(state, "CorvaneASP", [&] { retry = RetryPage(request); });
    return retry;
  }
  state.gPageBusy = true;
  std::string result;
  web::RequestContext context;
  TrapAndLog(state, "ProcessASP", [&] { web::ProcessASP(state, context, request, response, frames); });
  // If ProcessASP failed, the text gathered so far is still returned; the bare page stands in only
  // when reading the buffer fails.
  if (!TrapAndLog(state, "CorvaneASP", [&] { result = context.gPageBuffer.Value(); })) result = "<HTML></HTML>";
  // Reached after a failed build too, because the traps above hold the errors; otherwise later
  // requests would get only the retry page.
  state.gPageBusy = false;
  return result;
}

}  // namespace kvo::plugin
