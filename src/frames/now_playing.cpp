/*
 * Writes the now-playing page piece by piece into the request's page buffer and passes clicks on a
 * graphic button to the user script. Font sizes, limits and clock digits are worked out first,
 * because the script in the head and the table in the body both depend on them. The server writes
 * only placeholder images for the clock; the script finds them by name and replaces them once the
 * page has loaded. Steps that read settings, the library or the playlist run in traps of their
 * own, so a failure costs only that part of the page.
 */
#include <cmath>
#include <string>

#include "common/function_ref.h"
#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "frames/frame_common.h"
#include "frames/frame_pages.h"
#include "frames/now_playing_times.h"
#include "library/artist_queries.h"
#include "platform/db/database.h"
#include "runtime/host_log.h"
#include "runtime/library/library_database.h"
#include "runtime/script/user_script.h"
#include "web/process_asp.h"

namespace kvo::frames {
namespace {

constexpr std::string_view kTrap = "CorvaneR1C2B";

// Only the colour is escaped. The text goes in as markup, so callers pass values through Html
// first.
std::string Font(int size, const std::string& colour, const std::string& text) {
  return "<font size='" + std::to_string(size) + "' color='" + Html(colour) + "'>" + text + "</font>";
}

// The font size of a track value from its length: the longer, the smaller.
int ValueSize(int base, std::size_t length, const LengthThresholds& limits, bool artist, bool touch) {
  // With base 3, limits 34, 25 and 12 and a touch screen, 40 characters give size 6, 30 give 7 and
  // 20 give 8; an artist of 10 characters gets 9. Without a touch screen each is one smaller.
  int size = base + 5;
  if (static_cast<double>(length) > limits.long_text) {
    size = base + 3;
  } else if (static_cast<double>(length) > limits.medium) {
    size = base + 4;
  } else if (static_cast<double>(length) <= limits.short_text && artist) {
    size = base + 6;
  }
  return touch ? size : size - 1;
}

// True when the library holds a biography of the artist.
bool HasBiography(RuntimeState& state, web::RequestContext& r) {
  // A database that cannot be opened throws from here, so the call belongs inside a trap.
  db::Database db = db::Database::Open(state.settings.gLibraryDatabase, db::OpenMode::kReadOnly);
  const auto bio = library::FindArtistBiography(db, r.gArtist);
  // Both versions are joined before trimming, so a biography of nothing but blanks counts as none.
  return bio && !Trim(bio->short_bio + bio->long_bio).empty();
}

// Writes the start digits as script variables, preloads the ten digit images and defines
// elapsed(), which draws the clock and sets a timer for its next call while "playing" is 1. The
// body's onLoad makes the first call. The digits start as strings, so clockSeconds multiplies each
// by a number; a plain "+" would join them as text.
std::string ClockScript(const web::RequestContext& r, const std::string& digits, const ClockTime& played,
                        const ClockTime& total) {
  std::string script = "<SCRIPT LANGUAGE=\"JavaScript\">";
  script += r.gPlayerStatus == "playing" ? "var playing = 1;" : "var playing = 0;";
  const auto var = [&](const char* name, char digit) {
    script += std::string("var ") + name + " = \"" + std::string(1, digit) + "\";";
  };
  var("eSecsTens", played.secs_tens);
  var("eSecsOnes", played.secs_ones);
  var("eMinsTens", played.mins_tens);
  var("eMinsOnes", played.mins_ones);
  var("tSecsTens", total.secs_tens);
  var("tSecsOnes", total.secs_ones);
  var("tMinsTens", total.mins_tens);
  var("tMinsOnes", total.mins_ones);
  // The names n0 to n9 are fixed by elapsed(), which finds an image by joining "n" and the digit.
  for (int d = 0; d <= 9; ++d) {
    const std::string n = std::to_string(d);
    script += "n" + n + " = new Image(); n" + n + ".src=\"" + JsStringText(digits) + "_num" + n + ".gif\";";
  }
  // The clock stops at the track's length (when it is known) and never
  // passes it, also when the page was written at or past its end.
  script +=
      "function clockSeconds(mt, mo, st, so){return (mt * 10 + mo * 1) * 60 + st * 10 + so * 1;}"
      "function elapsed(){"
      "var total = clockSeconds(tMinsTens, tMinsOnes, tSecsTens, tSecsOnes);"
      "if (total == 0 || clockSeconds(eMinsTens, eMinsOnes, eSecsTens, eSecsOnes) < total){"
      "eSecsOnes++;"
      "if (eSecsOnes > 9){eSecsOnes=0; eSecsTens++;}"
      "if (eSecsTens > 5){eSecsTens=0; eSecsOnes=0; eMinsOnes++;}"
      "if (eMinsOnes > 9){eMinsOnes=0; eMinsTens++;}}"
      "if (total != 0 && clockSeconds(eMinsTens, eMinsOnes, eSecsTens, eSecsOnes) >= total)"
      "{playing=0;}"
      "document.images['MinsTens'].src = eval('n' + eMinsTens).src;"
      "document.images['MinsOnes'].src = eval('n' + eMinsOnes).src;"
      "document.images['SecsTens'].src = eval('n' + eSecsTens).src;"
      "document.images['SecsOnes'].src = eval('n' + eSecsOnes).src;"
      "if (playing != 0) setTimeout('elapsed()', 1000);"
      "}</SCRIPT>";
  return script;
}

}  // namespace

void CorvaneR1C2B(RuntimeState& state, web::RequestContext& r) {
  FastString& page = r.gPageBuffer;
  const auto trap = [&](FunctionRef<void()> step) { runtime::TrapAndLog(state, kTrap, step); };
  trap([&] { runtime::DebugLog(state, "R1C2B Track " + r.gTrack + " |  " + r.gClientAddress); });

  const std::string digits = state.settings.gNumPath + state.settings.gStyle.num;
  int B = 0;
  // These values, and size 0 for B, stay in force when the layout entries cannot be read. They
  // equal the thresholds for a width of 414.
  LengthThresholds limits{34, 25, 12};
  trap([&] { B = ToInteger(Variant(LayoutEntry(state, r, state.settings.gFontSize, kTrap))); });
  trap([&] {
    const double width = ToDouble(Variant(LayoutEntry(state, r, state.settings.gColScreen, kTrap))) -
                         ToDouble(Variant(LayoutEntry(state, r, state.settings.gRowCover, kTrap)));
    limits = Thresholds(static_cast<float>(414.0 / width));
  });
  // Blanks go first, because ClockDigits reads fixed positions from the end and a trailing blank
  // would shift them.
  const ClockTime total = ClockDigits(ReplaceAll(r.gTrackTime, " ", ""));
  // A player may report more than the track's length; the clock then starts at the length.
  const ClockTime played = PlayedWithin(ClockDigits(PlayedTime(r.gTimeLeft)), total);

  page.Add("<HTML><HEAD>");
  // A playing track's clock runs also when the page is written in its first
  // second ("00:00"): nothing reloads the page while the title stays.
  const bool clock = (!r.gArtist.empty() || !r.gTrack.empty()) &&
                     (PlayedTime(r.gTimeLeft) != "00:00" || r.gPlayerStatus == "playing") &&
                     !state.settings.gExcludeElapsedTime;
  // The script belongs in the head, so it is written before the body tag.
  if (clock) page.Add(ClockScript(r, digits, played, total));
  web::WriteBodyTag(state, r);
  // Works only between WriteBodyTag and the ">" below, while the tag is still open.
  if (clock) page.Add(" onLoad='elapsed()'");
  page.Add(">");
  // With neither artist nor track the page is an empty body. The clock is off in this case too, so
  // no script looks for images that are not there.
  if (r.gArtist.empty() && r.gTrack.empty()) {
    page.Add("</BODY></HTML>");
    return;
  }

  const bool touch = r.gTouchScreen;
  const auto& style = state.settings.gStyle;
  page.Add("<table><tr><td valign='top' nowrap>");
  trap([&] {
    // The size is chosen from the raw value, before escaping, so "&" counts as one character and
    // not as the five of "&amp;".
    const auto line = [&](const char* label, const std::string& value, const std::string& colour, bool artist) {
      page.Add(Font(B + 2, style.tca, label) +
               Font(ValueSize(B, value.size(), limits, artist, touch), colour, "<i>" + Html(value) + "</i>") + "<br>");
    };
    line(" Artist: ", r.gArtist, style.tcb, true);
    line(" Album: ", r.gAlbum, style.tcc, false);
    line(" Track: ", r.gTrack, style.tcd, false);
  });

  page.Add("<table border='0' cellpadding='0' cellspacing='0'><tr>");
  page.Add("<td>" + Font(B + 2, style.tca, " Track #") + Font(B + 3, style.tce, Html(r.gTrackNum)) + "</td>");
  page.Add("<td>&nbsp;&nbsp;" + Font(B + 2, style.tca, "Length:") + Font(B + 3, style.tcf, Html(r.gTrackTime)) +
           "</td>");
  page.Add("<td>" + Font(B + 2, style.tca, "&nbsp;&nbsp; Elapsed:") + "</td>");
  // Starts with the quote that ends the name attribute before it, and closes the image tag.
  const std::string digit_size = "' width='" + std::to_string(B + 12) + "' height='" + std::to_string(B + 16) + "'>";
  const std::string flash0 = "<img border='0' src='" + Html(digits) + "_flash0.gif";
  page.Add("<td><table border='0' cellpadding='0' cellspacing='0'><tr><td nowrap>");
  // The four names must match those in document.images of the clock script. The colon between them
  // has no name, as it never changes.
  page.Add(flash0 + "' name='MinsTens" + digit_size);
  page.Add(flash0 + "' name='MinsOnes" + digit_size);
  page.Add("<img border='0' src='" + Html(digits) + "_flashC.gif' width='" + std::to_string(B + 9) + "' height='" +
           std::to_string(B + 16) + "'>");
  page.Add(flash0 + "' name='SecsTens" + digit_size);
  page.Add(flash0 + "' name='SecsOnes" + digit_size);
  page.Add("</td></tr></table></td>");
  page.Add("<td><img src='" + Html(state.settings.gImgPath) + "blank5x5.gif' width='7' height='5'>");
  // Marks the track with "L" when the library has lyrics. The placeholder text "No Lyrics
  // Available" does not count as lyrics, though it is kept in gLyrics like them.
  trap([&] {
    state.web.gLyrics = runtime::GetLibraryLyrics(state, r.gTrackNum, r.gCDJID);
    if (!state.web.gLyrics.empty() && state.web.gLyrics.find("No Lyrics Available") == std::string::npos) {
      page.Add(Font(B + 3, style.tcd, "<b>L</b>"));
    }
  });
  // In a trap apart from the lyrics, so that a failure in one lookup does not take away the
  // other's mark.
  trap([&] {
    if (HasBiography(state, r)) page.Add(Font(B + 3, style.tcb, "<b>B</b>"));
  });
  // Closes the cell and the inner table outside the traps, so the markup stays balanced when a
  // mark fails.
  page.Add("</td></tr></table><br>");

  const int text_size = touch ? B + 1 : B + 2;
  const std::size_t longest = touch ? 57 : 55;
  const auto neighbour = [&](const char* label, std::size_t artist, std::size_t track, const std::string& colour) {
    trap([&] {
      FastString text;
      text.Add(PlaylistField(r, artist));
      text.Add(", ");
      text.Add(PlaylistField(r, track));
      // The text is cut before it is escaped; the other way round the cut could fall inside a
      // character reference.
      page.Add(Font(B + 1, style.tca, label) + Font(text_size, colour, Html(text.Value().substr(0, longest))) + "<br>");
    });
  };
  // The numbers are positions in the playlist fields: artist and track of the next title, then
  // those of the previous one.
  neighbour("Next: ", 5, 9, style.tch);
  neighbour(" Prev: ", 6, 10, style.tci);
  page.Add("</td></tr></table></BODY></HTML>");
}

// An image button named "cv" sends the click's horizontal position as "cv.x". Without it, or with
// scripts switched off, nothing happens.
void HandleGraphicButton(RuntimeState& state, web::RequestContext& r) {
  const std::string x = runtime::QueryItem(*r.gRequest, "cv.x");
  if (x.empty() || !state.settings.gScriptEnable) return;
  const double position = ToInteger(Variant(x));
  // Turns the position into a percentage of 210 pixels: 105 gives 50 and 210 gives 100.
  const int percent = static_cast<int>(BankersRound(position * 100.0 / 210.0)) % 101;
  // Scripts can be enabled while none is loaded, so the pointer is tested as well.
  if (state.gUserScript) {
    state.gUserScript->Notify(true, runtime::Hook::GraphicButton,
                              runtime::SlotParameter(r.gCurrentPlayer, std::to_string(percent)));
  }
}

}  // namespace kvo::frames
