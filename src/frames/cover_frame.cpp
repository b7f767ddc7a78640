/*
 * Builds the page that shows the current track's cover as a clickable picture, or passes a click
 * on it to the user script. GetCover picks the picture's web path, and CoverSizeAttribute reads
 * the file behind that path to decide which side to fix. The page is written in three trapped
 * steps that share the path, so it has to be chosen before the size is worked out.
 */
#include "frames/cover_frame.h"

#include "common/image_info.h"
#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "runtime/covers/cover_images.h"
#include "runtime/host_log.h"
#include "runtime/script/hooks.h"
#include "runtime/script/user_script.h"
#include "web/process_asp.h"

namespace kvo::frames {
namespace {

// Compared with the cleaned name, so a cover that cleans up to this file is replaced by a splash
// image too.
constexpr const char* kNoCover = "notfnd.jpg";
constexpr const char* kNoTrackTime = "00:15";

// Entry gScreenIndex of RowCover as a 16-bit number; throws VbError 9 past
// the list's end and 13 for a text that is no number.
int CoverRowHeight(runtime::RuntimeState& state, web::RequestContext& r) {
  const auto index = static_cast<std::size_t>(r.gScreenIndex);
  // The sign is tested separately because the cast turns a negative index into a huge unsigned
  // one.
  if (r.gScreenIndex < 0 || index >= state.settings.gRowCover.size()) throw VbError(9, "Subscript out of range");
  return ToInteger(Variant(state.settings.gRowCover[index]));
}

}  // namespace

std::string GetCover(runtime::RuntimeState& state, web::RequestContext& r) {
  const std::string name = runtime::CleanUpCover(state, r.gCover);
  if (r.gTrackTime == kNoTrackTime || name == kNoCover) return runtime::GetRandomSplash(state);
  return state.settings.coverPath + name;
}

std::string CoverSizeAttribute(runtime::RuntimeState& state, web::RequestContext& r, const std::string& file) {
  // Read errors arrive through this callback and are logged.
  ImageInfo info([&state](std::string_view message, const std::exception& error) {
    runtime::LogError(state, message, error);
  });
  info.ReadImageInfo(file);
  // Fixing the longer side keeps the picture within the row: with a row of 211, a 600 by 400
  // picture gets Width='200' and a 400 by 600 one Height='200'. The browser scales the other side.
  const std::string side = info.Width() <= info.Height() ? "Height" : "Width";
  return side + "='" + std::to_string(CoverRowHeight(state, r) - 11) + "'";
}

void CorvaneR1C1B(runtime::RuntimeState& state, web::RequestContext& r) {
  runtime::TrapAndLog(state, "CorvaneR1C1B", [&] {
    runtime::DebugLog(state, "R1C1B Cover >" + r.gCover + "< |  " + r.gClientAddress);
  });
  // With scripting off a click falls through and is answered with the page.
  if (!r.gClientAction.empty() && state.settings.gScriptEnable) {
    runtime::TrapAndLog(state, "CorvaneR1C1B", [&] {
      if (state.gUserScript) state.gUserScript->Run(runtime::Hook::CoverButton, runtime::SlotParameter(r.gCurrentPlayer));
    });
    return;
  }
  FastString& page = r.gPageBuffer;
  std::string cover;
  runtime::TrapAndLog(state, "CorvaneR1C1B", [&] {
    page.Add("<HTML><HEAD><SCRIPT LANGUAGE=\"JavaScript\">");
    page.Add(" function SubmitHidden() {document.graphic.submit();}");
    page.Add("</SCRIPT>\r\n");
    web::WriteBodyTag(state, r);
    // No side margins: the cover and its border are as wide as the frame
    // less 5 pixels.
    page.Add(" marginwidth='0'><center><a href=\"javascript:SubmitHidden()\"><img src=\"");
    cover = GetCover(state, r);
    page.Add(HtmlEscape(cover));
    page.Add("\" border=\"" + HtmlEscape(state.settings.gStyle.acb) + "\" name=\"cover\" ");
  });
  // A step of its own, while the image tag is still open: if RowCover has no usable entry, the
  // picture goes out without a size and the next step still closes the tag.
  runtime::TrapAndLog(state, "CorvaneR1C1B", [&] {
    page.Add(CoverSizeAttribute(state, r, state.settings.gAppPath + "/html" + cover));
  });
  runtime::TrapAndLog(state, "CorvaneR1C1B", [&] {
    page.Add(" Alt='" + HtmlEscape(state.settings.gCoverAlt) + "'></a></center>");
    page.Add("<form name='graphic' method='get' action='/kvoMusic/kvoMusic.asp' target='hFR1C1B'>");
    page.Add("<input type='hidden' name='Frame' value ='R1C1B'>");
    page.Add("<input type='hidden' name='ClientAction' value='cover'>");
    page.Add("</form></BODY></HTML>");
  });
}

}  // namespace kvo::frames
