/*
 * Writes the frameset that divides the browser window, and the empty page for its filler frames.
 * The sizes come as text from the screen-size lists, and the nested framesets get theirs by
 * subtraction, so that the inner columns add up to W and the inner rows to C. A browser hands out
 * sizes in document order, so the Frame calls have to follow the order of the size lists.
 */
#include <string>

#include "common/variant.h"
#include "common/vb.h"
#include "frames/frame_common.h"
#include "frames/frame_pages.h"
#include "runtime/host_log.h"
#include "web/process_asp.h"

namespace kvo::frames {
namespace {

constexpr std::string_view kTrap = "CorvaneHTML";

// The frame elements before the header row: all of height 0, only hWMP
// loads a page.
constexpr std::string_view kHiddenFrames[] = {"hFR1C1A", "hFR1C1B", "hMonitor", "hFRMisc", "hFR1C2A",
                                              "hFR2B", "hFR1C2C", "hFR1C2V", "hWDT", "hWMPStatus"};

// Without a Frame value the element gets no src, and the frame stays blank until something is
// loaded into it by name.
std::string Frame(std::string_view name, std::string_view frame = {}, std::string_view scrolling = "no") {
  std::string element = "<frame name = '" + std::string(name) + "'";
  if (!frame.empty()) element += "  src='" + std::string(kPage) + "?Frame=" + std::string(frame) + "'   ";
  return element + " scrolling = '" + std::string(scrolling) + "' marginheight = 0>";
}

// Takes and returns text so that calls can be nested. A text that is no number throws, which is
// why the callers trap it.
std::string Difference(const std::string& a, const std::string& b) {
  return std::to_string(ToInteger(Variant(a)) - ToInteger(Variant(b)));
}

}  // namespace

void CorvaneHTML(RuntimeState& state, web::RequestContext& r) {
  FastString& page = r.gPageBuffer;
  std::string L, P, I, C, B, W;
  // One trap per size: a list that fails leaves its text empty and the others are still read.
  runtime::TrapAndLog(state, kTrap, [&] { L = LayoutEntry(state, r, state.settings.gRowLinks, kTrap); });
  runtime::TrapAndLog(state, kTrap, [&] { P = LayoutEntry(state, r, state.settings.gRowPlaylist, kTrap); });
  runtime::TrapAndLog(state, kTrap, [&] { I = LayoutEntry(state, r, state.settings.gRowPlayitem, kTrap); });
  runtime::TrapAndLog(state, kTrap, [&] { C = LayoutEntry(state, r, state.settings.gRowCover, kTrap); });
  runtime::TrapAndLog(state, kTrap, [&] { B = LayoutEntry(state, r, state.settings.gRowButton, kTrap); });
  runtime::TrapAndLog(state, kTrap, [&] { W = LayoutEntry(state, r, state.settings.gColScreen, kTrap); });

  page.Add("<html><head><title>kvoMusic Now Playing</title></head>");
  page.Add("<frameset frameborder='no' border='0' cols = '" + Html(W) + ",*'>");
  page.Add("    <frameset frameborder='no' border='0' rows = '0,0,0,0,0,0,0,0,0,0,0," +
           Html(L + ",1," + P + "," + I + ",0," + C + "," + B) + ",*'>");
  for (const std::string_view name : kHiddenFrames) page.Add(Frame(name));
  page.Add(Frame("hWMP", "WMP"));
  page.Add(Frame("FR0", "R0"));
  page.Add(Frame("FB3A", "B2"));
  page.Add(Frame("FR1C2A", "R1C2A"));
  page.Add(Frame("FR2A", "R2A"));
  page.Add(Frame("FB3B", "B2"));

  std::string cover_cols = C + ",";
  // With W 420 and C 180 the columns are 180,240; the right rows then come to 145,35 and the icon
  // strip to 176,64.
  runtime::TrapAndLog(state, kTrap, [&] { cover_cols += Difference(W, C); });
  page.Add("        <frameset frameborder='no' border='0' cols = '" + Html(cover_cols) + "'>");
  page.Add(Frame("FR1C1B", "R1C1B"));
  std::string right_rows;
  runtime::TrapAndLog(state, kTrap, [&] { right_rows = Difference(C, "35"); });
  page.Add("                 <frameset frameborder='no' border='0' rows = '" + right_rows + ",35'>");
  page.Add(Frame("FR1C2B", "R1C2B", "auto"));
  // The volume keeps its 64 pixels: the icons take the rest of the right
  // column (W - C wide), not W - 64, which the browser would scale down
  // together with the volume's column.
  std::string strip_cols;
  runtime::TrapAndLog(state, kTrap, [&] { strip_cols = Difference(Difference(W, C), "64"); });
  page.Add("                        <frameset frameborder = 'no' border='0' cols='" + strip_cols + ",64'>");
  page.Add(Frame("FR1C2C", "R1C2C"));
  page.Add(Frame("FR1C2V", "R1C2V"));
  // Closes the strip, the right rows and the cover columns, so FR2B and FB1 take the last two rows
  // of the outer list.
  page.Add("</frameset></frameset></frameset>");
  page.Add(Frame("FR2B", "R2B"));
  page.Add(Frame("FB1", "B1"));
  page.Add("    </frameset>");
  page.Add(Frame("FB2", "B2"));
  page.Add("</frameset></html>");
}

void BackgroundFrame(RuntimeState& state, web::RequestContext& r) {
  r.gPageBuffer.Add("<HTML><HEAD>");
  web::WriteBodyTag(state, r);
  r.gPageBuffer.Add("></BODY></HTML>");
}

}  // namespace kvo::frames
