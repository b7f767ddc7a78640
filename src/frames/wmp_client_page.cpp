#include "frames/wmp_client_page.h"

#include <chrono>
#include <cstdint>

#include "common/fast_string.h"
#include "common/vb.h"
#include "players/wmp/wmp_player.h"
#include "runtime/host_log.h"

namespace kvo::frames {
namespace {

WMP* BrowserPlayer(const runtime::RuntimeState& state, int slot) { return BrowserPlayerOf(state.slots, slot); }

// checkWMP starts the reports once the player is found; UpdateStatus copies
// the player's state into the form and submits it, every second. The place
// in the current item goes with it, so that a page that takes the player
// over goes on from there.
constexpr std::string_view kStatusScript =
    "<SCRIPT LANGUAGE='JavaScript'>\n<!--\n"
    "function checkWMP() {\n"
    "  if (detectWindowsMedia()) document.WMPStatus.status.value = 'y';\n"
    "  setTimeout('UpdateStatus()', 2000);\n"
    "}\n"
    "function UpdateStatus() {\n"
    "  var form = document.WMPStatus;\n"
    "  if (form.status.value != 'y') return;\n"
    "  if (player.currentMedia != null) form.sourceURL.value = player.currentMedia.name;\n"
    "  form.playState.value = player.playState;\n"
    "  if (player.currentMedia != null) form.count.value = player.currentMedia.duration;\n"
    "  form.volume.value = player.settings.Volume;\n"
    "  if (player.currentMedia != null) form.position.value = player.controls.currentPosition;\n"
    "  form.submit();\n"
    "  setTimeout('UpdateStatus()', 1000);\n"
    "}\n"
    "//-->\n</SCRIPT>\n";

// Where a Windows browser embeds the media-player control, this page has an
// <audio> element and the script that gives it the control's members.
constexpr std::string_view kPlayerObject =
    "<audio ID='player' height='0' width='0' preload='auto'></audio>\n"
    "<SCRIPT LANGUAGE='JavaScript' SRC='/kvoMusic/wmp_player3.js'></SCRIPT>\n";

constexpr std::string_view kLanguageLevel =
    "<SCRIPT LANGUAGE='JavaScript'>\nvar javascriptVersion1_1 = false;\n</SCRIPT>\n"
    "<SCRIPT LANGUAGE='JavaScript1.1'>\njavascriptVersion1_1 = true;\n</SCRIPT>\n";

constexpr std::string_view kDetection =
    "<SCRIPT LANGUAGE='JavaScript'>\n<!--\n"
    "var detectableWithVB = false;\n"
    "var pluginFound = false;\n"
    "function goURL(daURL) {\n"
    "  if (javascriptVersion1_1) window.location.replace(daURL);\n"
    "  else window.location = daURL;\n"
    "  return;\n"
    "}\n"
    "function redirectCheck(pluginFound, redirectURL, redirectIfFound) {\n"
    "  if (redirectURL && ((pluginFound && redirectIfFound) || (!pluginFound && !redirectIfFound))) goURL(redirectURL);\n"
    "  return pluginFound;\n"
    "}\n"
    "function canDetectPlugins() {\n"
    "  return detectableWithVB || (navigator.plugins && navigator.plugins.length > 0);\n"
    "}\n"
    // The page's player is an <audio> element: it is found when this
    // browser plays audio through one.
    "function canPlayAudio() {\n"
    "  try {\n"
    "    var audio = document.createElement('audio');\n"
    "    return !!(audio.canPlayType && (audio.canPlayType('audio/mpeg') != '' || audio.canPlayType('audio/wav') != ''));\n"
    "  } catch (e) {\n"
    "    return false;\n"
    "  }\n"
    "}\n"
    "function detectWindowsMedia(redirectURL, redirectIfFound) {\n"
    "  pluginFound = canPlayAudio();\n"
    "  if (!pluginFound && detectableWithVB) pluginFound = detectActiveXControl('WMPlayer.OCX.7');\n"
    "  return redirectCheck(pluginFound, redirectURL, redirectIfFound);\n"
    "}\n"
    "function detectPlugin() {\n"
    "  var daPlugins = detectPlugin.arguments;\n"
    "  var pluginFound = false;\n"
    "  if (navigator.plugins && navigator.plugins.length > 0) {\n"
    "    for (var i = 0; i < navigator.plugins.length; i++) {\n"
    "      var numFound = 0;\n"
    "      for (var n = 0; n < daPlugins.length; n++) {\n"
    "        if (navigator.plugins[i].name.indexOf(daPlugins[n]) >= 0 ||\n"
    "            navigator.plugins[i].description.indexOf(daPlugins[n]) >= 0) numFound++;\n"
    "      }\n"
    "      if (numFound == daPlugins.length) { pluginFound = true; break; }\n"
    "    }\n"
    "  }\n"
    "  return pluginFound;\n"
    "}\n"
    "if (navigator.userAgent.indexOf('MSIE') != -1 && navigator.userAgent.indexOf('Win') != -1) {\n"
    "  document.writeln('<script language=\"VBscript\">');\n"
    "  document.writeln('detectableWithVB = False');\n"
    "  document.writeln('If ScriptEngineMajorVersion >= 2 then');\n"
    "  document.writeln('  detectableWithVB = True');\n"
    "  document.writeln('End If');\n"
    "  document.writeln('Function detectActiveXControl(activeXControlName)');\n"
    "  document.writeln('  on error resume next');\n"
    "  document.writeln('  detectActiveXControl = False');\n"
    "  document.writeln('  If detectableWithVB Then');\n"
    "  document.writeln('     detectActiveXControl = IsObject(CreateObject(activeXControlName))');\n"
    "  document.writeln('  End If');\n"
    "  document.writeln('End Function');\n"
    "  document.writeln('</scr' + 'ipt>');\n"
    "}\n"
    "//-->\n</SCRIPT>\n";

std::string HiddenField(std::string_view name, std::string_view value) {
  return "<input type='hidden' name='" + std::string(name) + "' value='" + std::string(value) + "'>\n";
}

// Where a page whose player a newer page of the same client address took over goes.
constexpr std::string_view kPlayerElsewhere = "/kvoMusic/player_elsewhere.html";

// The page number a report gives: digits, or none at all (a page that bears
// no number counts as its client's page until a numbered one is sent there).
bool IsPageNumberOrNone(std::string_view text) {
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The number of a new media player page. The first is taken from the clock,
// so a page still open from an earlier run of the plug-in bears no number
// of this run's pages.
std::string NewPlayerPage(runtime::RuntimeState& state) {
  std::uint64_t& last = state.web.gLastPlayerPage;
  if (last == 0) {
    last = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  }
  return std::to_string(++last);
}

// The answer to a report of a page that a newer page sent to the same client
// address took the player from: in frame "hWMPStatus" it stops that page's player
// and replaces the music interface of that window with a page that says
// so. Nothing happens where frame "hWMP" holds another page by then (the
// player frame of the same window was written again).
std::string PlayerElsewhereAnswer(const std::string& page) {
  return "<HTML><BODY><SCRIPT LANGUAGE='JavaScript'>\n"
         "try {\n"
         "  var playerFrame = parent.frames['hWMP'];\n"
         "  var form = playerFrame.document.WMPStatus;\n"
         "  if (form && (form.page ? form.page.value : '') == '" +
         page +
         "') {\n"
         "    form.status.value = 'n';\n"
         "    playerFrame.player.controls.stop();\n"
         "    parent.location.replace('" +
         std::string(kPlayerElsewhere) +
         "');\n"
         "  }\n"
         "} catch (e) {}\n"
         "</SCRIPT></BODY></HTML>\n";
}

// The browser's player frame gets a new page (of its current player, or an
// empty one): the page that played there is gone, and each media player
// that it played keeps where it was for its next page.
void PlayerFrameReplaced(runtime::RuntimeState& state) {
  state.slots.ForSlotsOf(PlayerType::WMP, [&](int slot, int) {
    if (WMP* player = BrowserPlayer(state, slot)) player->BrowserPageSent();
  });
}

}  // namespace

std::string WMPDetectScript() {
  FastString script;
  script.Add(std::string(kLanguageLevel));
  script.Add(std::string(kDetection));
  return script.Value();
}

std::string WMPPage(int slot, const std::string& page_number) {
  FastString page;
  page.Add("<HTML><HEAD>\n");
  page.Add(WMPDetectScript());
  page.Add(std::string(kStatusScript));
  page.Add("</HEAD>\n<BODY onload='checkWMP()'>\n");
  page.Add(std::string(kPlayerObject));
  page.Add("<form name='WMPStatus' target='hWMPStatus' action='/kvoMusic/kvoMusic.asp'>\n");
  for (const std::string_view field : {"sourceURL", "playState", "count", "volume", "status"}) {
    page.Add(HiddenField(field, ""));
  }
  page.Add(HiddenField("ClientAction", std::to_string(slot)));
  page.Add(HiddenField("Frame", "WMP"));
  page.Add(HiddenField("page", page_number));
  page.Add(HiddenField("position", ""));
  page.Add("</form>\n</BODY></HTML>\n");
  return page.Value();
}

void WMPClientPage(runtime::RuntimeState& state, web::RequestContext& r) {
  WMP* page_player = BrowserPlayer(state, r.gCurrentPlayer);
  if (r.gClientAction.empty()) PlayerFrameReplaced(state);
  if (page_player == nullptr) {
    // No page of the browser plays any more.
    if (r.gClientAction.empty()) state.web.gPlayerPages.erase(r.gClientAddress);
    return;
  }
  if (r.gClientAction.empty()) {
    // The newest page takes the browser's player over: what was queued for
    // the page before it is dropped (the new page is sent the player's
    // whole playlist when it first reports).
    const std::string page = NewPlayerPage(state);
    state.web.gPlayerPages[r.gClientAddress] = page;
    if (const auto client = state.web.gClientSlots.find(r.gClientAddress); client != state.web.gClientSlots.end()) {
      if (client->second >= 0 && client->second < runtime::kClientSlotCount) {
        state.web.gClientCommands[static_cast<std::size_t>(r.gCurrentPlayer)][static_cast<std::size_t>(client->second)]
            .clear();
      }
    }
    r.gPageBuffer.Add(WMPPage(r.gCurrentPlayer, page));
    return;
  }
  if (!IsNumeric(r.gClientAction)) return;
  const double slot = ToDouble(Variant(r.gClientAction));
  if (slot < 0 || slot >= kSlotCount || slot != static_cast<int>(slot)) return;
  WMP* player = BrowserPlayer(state, static_cast<int>(slot));
  if (player == nullptr) return;
  // Only the page last sent to this client address reports; an older one
  // (another tab or window, or another browser of the same computer) is told
  // to stop. A page that was sent before the plug-in started is taken as the
  // client's page until a new one is sent.
  const std::string page = runtime::QueryItem(*r.gRequest, "page");
  if (!IsPageNumberOrNone(page)) return;
  const auto [newest, first] = state.web.gPlayerPages.try_emplace(r.gClientAddress, page);
  if (!first && newest->second != page) {
    r.gPageBuffer.Add(PlayerElsewhereAnswer(page));
    return;
  }
  const runtime::BrowserRequest report{r.gRequest, r.gCurrentPlayer, &r.gPlaylistFields, r.gPlaylistType};
  state.web.gBrowserRequest = &report;
  struct Reset {
    runtime::RuntimeState& state;
    ~Reset() { state.web.gBrowserRequest = nullptr; }
  } reset{state};
  player->WMPClient();
}

}  // namespace kvo::frames
