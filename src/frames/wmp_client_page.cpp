#include "frames/wmp_client_page.h"

#include "common/fast_string.h"
#include "common/vb.h"
#include "platform/host/web_request.h"
#include "platform/media/media_control.h"
#include "players/wmp/wmp_player.h"
#include "runtime/host_log.h"
#include "runtime/media/closed_music.h"

namespace kvo::frames {
namespace {

WMP* BrowserPlayer(const runtime::RuntimeState& state, int slot) { return BrowserPlayerOf(state.slots, slot); }

// The page's scripts, served from the host folder's html folder: the
// detection, and the page's take of the player and its reports (the form
// WMPStatus below carries what they send, the page's slot and number among
// it). The language probe stays in the page: what it tests is whether this
// browser runs a script element marked JavaScript1.1.
constexpr std::string_view kPageScripts =
    "<SCRIPT LANGUAGE='JavaScript'>\nvar javascriptVersion1_1 = false;\n</SCRIPT>\n"
    "<SCRIPT LANGUAGE='JavaScript1.1'>\njavascriptVersion1_1 = true;\n</SCRIPT>\n"
    "<SCRIPT LANGUAGE='JavaScript' SRC='/kvoMusic/wmp_detect.js'></SCRIPT>\n"
    "<SCRIPT LANGUAGE='JavaScript' SRC='/kvoMusic/wmp_page2.js'></SCRIPT>\n";

// Where a Windows browser embeds the media-player control, this page has an
// <audio> element and the script that gives it the control's members.
constexpr std::string_view kPlayerObject =
    "<audio ID='player' height='0' width='0' preload='auto'></audio>\n"
    "<SCRIPT LANGUAGE='JavaScript' SRC='/kvoMusic/wmp_player6.js'></SCRIPT>\n";

std::string HiddenField(std::string_view name, std::string_view value) {
  return "<input type='hidden' name='" + std::string(name) + "' value='" + std::string(value) + "'>\n";
}

// Where a page goes whose window may not play while another page of the
// same client address holds the player: it says where the music plays,
// offers "Play here instead", and asks whether the player comes back to it.
constexpr std::string_view kPlayerElsewhere = "/kvoMusic/player_elsewhere4.html";

// A page's number as the page gives it back: digits.
bool IsPageNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// An answer in frame "hWMPStatus" that runs `script` with playerFrame (the
// window's frame "hWMP") and its form WMPStatus when that frame still holds
// the page numbered `page` (not when it was given another page meanwhile).
std::string AnswerToPage(const std::string& page, std::string_view script) {
  return "<HTML><BODY><SCRIPT LANGUAGE='JavaScript'>\n"
         "try {\n"
         "  var playerFrame = parent.frames['hWMP'];\n"
         "  var form = playerFrame.document.WMPStatus;\n"
         "  if (form && form.page && form.page.value == '" +
         page + "') {\n" + std::string(script) +
         "  }\n"
         "} catch (e) {}\n"
         "</SCRIPT></BODY></HTML>\n";
}

// The answer to a page of a client address whose player another page
// holds: it stops that page's player and replaces the music interface of
// that window with a page that says where the music plays (and, for a page
// the player was moved from, that it comes back there when that page
// goes; with `silent`, that the page that holds it is not heard from) and
// asks whether the player comes back.
std::string PlayerElsewhereAnswer(int slot, const std::string& page, bool held_once, bool silent) {
  return AnswerToPage(page,
                      "    form.status.value = 'n';\n"
                      "    playerFrame.player.controls.stop();\n"
                      "    parent.location.replace('" +
                          std::string(kPlayerElsewhere) + "?slot=" + std::to_string(slot) + "&page=" + page +
                          (held_once ? "&moved=1" : "") + (silent ? "&silent=1" : "") + "');\n");
}

// The page that played in the browser is gone: each media player that it
// played keeps where it was for the browser's next page.
void PlayingPageGone(runtime::RuntimeState& state) {
  state.slots.ForSlotsOf(PlayerType::WMP, [&](int slot, int) {
    if (WMP* player = BrowserPlayer(state, slot)) player->BrowserPageGone();
  });
}

// What was queued for the browser's player page before a page took it: the
// new page is sent the player's whole playlist when it first reports.
void DropQueued(runtime::RuntimeState& state, const std::string& address, int slot) {
  const auto client = state.web.gClientSlots.find(address);
  if (client == state.web.gClientSlots.end() || client->second < 0 || client->second >= runtime::kClientSlotCount) {
    return;
  }
  const auto s = static_cast<std::size_t>(slot);
  const auto c = static_cast<std::size_t>(client->second);
  state.web.gClientCommands[s][c].clear();
  state.web.gClientTriggers[s][c].clear();
}

// The page's player reports it is paused or stopped (not playing, nor on
// its way to play).
bool ReportsStandingStill(const std::string& play_state) {
  if (!IsNumeric(play_state)) return false;
  const double state = ToDouble(Variant(play_state));
  return state == media::kStateStopped || state == media::kStatePaused || state == media::kStateReady;
}

// Runs `read` (a media player's reading of the request) with the request
// handed to the media players as a browser's report.
template <class Read>
void HandOver(runtime::RuntimeState& state, web::RequestContext& r, Read read) {
  const runtime::BrowserRequest report{r.gRequest, r.gCurrentPlayer, &r.gPlaylistFields, r.gPlaylistType};
  state.web.gBrowserRequest = &report;
  struct Reset {
    runtime::RuntimeState& state;
    ~Reset() { state.web.gBrowserRequest = nullptr; }
  } reset{state};
  read();
}

}  // namespace

std::string WMPPage(int slot, const std::string& page_number) {
  FastString page;
  page.Add("<HTML><HEAD>\n");
  page.Add(std::string(kPageScripts));
  page.Add("</HEAD>\n<BODY onload='checkWMP()'>\n");
  page.Add(std::string(kPlayerObject));
  page.Add("<form name='WMPStatus' target='hWMPStatus' action='/kvoMusic/kvoMusic.asp'>\n");
  for (const std::string_view field : {"sourceURL", "playState", "count", "volume", "status"}) {
    page.Add(HiddenField(field, ""));
  }
  page.Add(HiddenField("ClientAction", std::to_string(slot)));
  page.Add(HiddenField("Frame", "WMP"));
  page.Add(HiddenField("page", page_number));
  for (const std::string_view field : {"position", "playlist", "event", "before", "again"}) {
    page.Add(HiddenField(field, ""));
  }
  page.Add("</form>\n</BODY></HTML>\n");
  return page.Value();
}

void WMPClientPage(runtime::RuntimeState& state, web::RequestContext& r) {
  const bool plays_in_the_browser = BrowserPlayer(state, r.gCurrentPlayer) != nullptr;
  runtime::PlayerPages& pages = state.web.gPlayerPages;
  if (r.gClientAction.empty()) {
    // The page of the window's player frame, empty until it takes the
    // browser's player; none while the current player is another (the
    // frame falls silent). Never kept: a window gone back to asks for a new
    // page, which bears a number of its own.
    if (r.gResponse != nullptr) r.gResponse->AddHeader("Cache-Control", "no-store");
    if (plays_in_the_browser) r.gPageBuffer.Add(WMPPage(r.gCurrentPlayer, pages.NewPage(r.gClientAddress)));
    return;
  }
  if (!IsNumeric(r.gClientAction)) return;
  const double reported = ToDouble(Variant(r.gClientAction));
  if (reported < 0 || reported >= kSlotCount || reported != static_cast<int>(reported)) return;
  const int slot = static_cast<int>(reported);
  WMP* player = BrowserPlayer(state, slot);
  const std::string page = runtime::QueryItem(*r.gRequest, "page");
  if (player == nullptr || !IsPageNumber(page)) return;

  const std::string& address = r.gClientAddress;
  const std::string event = runtime::QueryItem(*r.gRequest, "event");
  if (event == "left") {
    if (pages.Left(address, page, !plays_in_the_browser)) {
      HandOver(state, r, [&] { player->BrowserPageLeft(); });
      PlayingPageGone(state);
    }
    return;
  }
  // Reports and questions while the current player is another are ignored.
  if (!plays_in_the_browser) return;
  runtime::PauseClosedMusic(state);
  if (event == "waiting") {
    const runtime::PlayerPages::Asked asked = pages.Waiting(address, page);
    if (asked.holder_gone) PlayingPageGone(state);
    if (asked.back) {
      r.gPageBuffer.Add("back");
    } else if (asked.silent) {
      r.gPageBuffer.Add("silent");
    } else if (asked.closed) {
      r.gPageBuffer.Add("closed");
    }
    return;
  }
  if (event == "here") {
    // The household's click on "Play here instead": the page that played
    // keeps where it was for the page this window opens now.
    pages.Claim(address, page);
    PlayingPageGone(state);
    DropQueued(state, address, slot);
    r.gPageBuffer.Add("back");
    return;
  }
  if (!event.empty() && event != "take") return;  // no word of this page
  bool hand_over = true;
  if (event == "take") {
    switch (pages.Take(address, page, runtime::QueryItem(*r.gRequest, "before"),
                       runtime::QueryItem(*r.gRequest, "again") == "1")) {
      case runtime::PlayerPages::Taking::kRefused:
        r.gPageBuffer.Add(
            PlayerElsewhereAnswer(slot, page, pages.HeldOnce(address, page), pages.HolderSilent(address)));
        return;
      case runtime::PlayerPages::Taking::kHeldAlready: break;
      case runtime::PlayerPages::Taking::kTakenFromAPlayingPage: hand_over = false; [[fallthrough]];
      case runtime::PlayerPages::Taking::kTaken:
        PlayingPageGone(state);
        runtime::PauseClosedMusic(state);  // it took over from a page that went
        DropQueued(state, address, slot);
        break;
    }
  } else if (const runtime::PlayerPages::Standing standing =
                 pages.Report(address, page, ReportsStandingStill(runtime::QueryItem(*r.gRequest, "playState")));
             standing != runtime::PlayerPages::Standing::kHolds) {
    if (standing == runtime::PlayerPages::Standing::kLeft) return;  // it loads its window anew
    // The page the music was moved from says where it stopped: the page that
    // took the music, still waiting for it, goes on from there.
    if (standing == runtime::PlayerPages::Standing::kStopping) HandOver(state, r, [&] { player->BrowserPageLeft(); });
    r.gPageBuffer.Add(PlayerElsewhereAnswer(slot, page, true, false));
    return;
  }
  if (hand_over) HandOver(state, r, [&] { player->WMPClient(); });
}

}  // namespace kvo::frames
