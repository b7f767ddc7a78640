/*
 * Serves the playlist drop-down and the playlist's delete and play links. The same frame writes
 * the list and receives the choice: each option carries its item number, which comes back as the
 * pointer and is played without a page being written. The delete and play action sends commands to
 * the jukebox and then returns the browser to the page it came from.
 */
#include <string>

#include "common/function_ref.h"
#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "frames/frame_common.h"
#include "frames/frame_pages.h"
#include "players/cdj/jukebox_link.h"
#include "players/player.h"
#include "runtime/host_log.h"
#include "runtime/runtime_player_context.h"
#include "web/monitor.h"
#include "web/process_asp.h"
#include "web/request_status.h"

namespace kvo::frames {
namespace {

// The text of playlist item i (from 1), cut to the display width.
std::string ItemText(const web::RequestContext& r, std::size_t i, std::size_t width) {
  // Each item takes five fields. Item 1 starts at 13, with artist, album and track at 15, 16 and
  // 17; item 2 starts at 18.
  const std::size_t first = 8 + 5 * i;
  const std::string artist = PlaylistField(r, first + 2);
  const std::string album = PlaylistField(r, first + 3);
  const std::string track = PlaylistField(r, first + 4);
  // An item whose album and track are equal stands for a whole album and shows the name once.
  const std::string text = album == track ? "(ALBUM) " + web::NoThe(artist) + ": " + album
                                          : web::NoThe(artist) + ": " + album + " - " + track;
  return text.substr(0, width);
}

}  // namespace

void CorvaneR2A(RuntimeState& state, web::RequestContext& r) {
  // Read by the trap only when a step fails, to tell in the log how far the request came, so it
  // must be set before the step it describes.
  int stage = 0;
  const auto trap = [&](FunctionRef<void()> step) {
    runtime::TrapWith(
        state,
        [&] {
          return "CorvaneR2A " + std::to_string(stage) + ", Length=" +
                 std::to_string(static_cast<long long>(r.gPlaylistFields.FieldCount()) - 1) + ", Index=" + r.gPointer;
        },
        step);
  };
  trap([&] { runtime::DebugLog(state, "R2A Pointer >" + r.gPointer + "<"); });
  if (!r.gPointer.empty()) {
    std::int16_t item = 0;
    bool number = false;
    trap([&] {
      item = ToInteger(Variant(r.gPointer));
      number = true;
    });
    // Without this flag a pointer that is not a number would leave the item at 0, and that would
    // be played.
    if (!number) return;
    stage = 1;
    trap([&] { state.slots.At(r.gCurrentPlayer).PlayPlaylistItem(item); });
    return;
  }
  stage = 2;
  FastString& page = r.gPageBuffer;
  page.Add("<HTML><HEAD>");
  web::WriteBodyTag(state, r);
  page.Add(">");
  // Made signed before the subtraction, so that an empty playlist gives -1 and not a huge number.
  const long long last = static_cast<long long>(r.gPlaylistFields.FieldCount()) - 1;
  if (last <= 17) return;
  trap([&] {
    const std::size_t width = r.gTouchScreen ? 65 : 85;
    // The row spans the frame inside the page's margins, and the drop-down
    // is never wider: a long item is cut at its right edge.
    page.Add("<table width='100%' style='table-layout: fixed'>");
    page.Add("<tr><td height='35' valign='top' align='right'>");
    page.Add("<form target='hFRMisc' method='get' action='" + std::string(kPage) + "'>");
    page.Add("<input type='hidden' name='Frame' value='R2A'>");
    page.Add("<select class=\"formdropdown\" name=\"pointer\" size=\"1\" style=\"max-width: 100%\" onChange=\"submit()\">");
    // Cut to the same width as the items, or a long title would never match its option below.
    const std::string current = web::GetPlaylistItem(r).substr(0, width);
    runtime::DebugLog(state, "R2A PlayItem >" + current + "<");
    // A last index of 23 gives (23 - 13) / 5 = 2 items, whose fields end at 22.
    const auto count = static_cast<std::size_t>(BankersRound(static_cast<double>(last - 13) / 5.0));
    for (std::size_t i = 1; i <= count; ++i) {
      const std::string text = ItemText(r, i, width);
      const bool selected = ReplaceAll(text, "'", "") == current;
      page.Add(std::string(selected ? "<option selected value=" : "<option value=") + std::to_string(i) + ">" +
               Html(text) + "</option>");
    }
    stage = 6;
    page.Add("</select></form>");
  });
  page.Add("</td></tr></table></BODY></HTML>");
}

void PlaylistFrameAction(RuntimeState& state, web::RequestContext& r) {
  const std::string remove = runtime::QueryItem(*r.gRequest, "Delete");
  const std::string play = runtime::QueryItem(*r.gRequest, "Play");
  const std::string& item = r.gClientAction;
  // The item is placed inside the brackets of a command, so anything but digits is ignored.
  const bool digits =
      !item.empty() && std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    cdj::JukeboxLink& jukebox = state.PlayerContextOf().Jukebox();
    // Delete wins when both are given. The size is asked for after the deletion, so that it
    // follows the change.
    if (!remove.empty()) {
      jukebox.SlinkeSendEx("cdj:playlist_delete[" + item + "]");
      jukebox.SlinkeSendEx("cdj:playlist_size");
    } else if (!play.empty()) {
      jukebox.SlinkeSendEx("cdj:playlist_pointer [" + item + "]");
    }
  }
  // Written in every case, also when no command was sent.
  r.gPageBuffer.Add("<body onload=\"javascript:history.back()\">");
}

}  // namespace kvo::frames
