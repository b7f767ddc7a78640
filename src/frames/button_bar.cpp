/*
 * Answers the button bar's requests: without a ClientAction it writes the bar as an HTML page,
 * with one it carries out the press and writes no page. The page's script puts a button's id into
 * a hidden form that is sent back here through the frame hFR2B, and RespondToSelection matches
 * that id to an action. Both ways work out the state images first, because the album check that
 * picks the expcon image also decides what an expcon press does. The speaker names live in
 * state.web and have to be fetched before the page is built from them.
 */
#include <string>

#include "common/text.h"
#include "frames/frame_common.h"
#include "frames/frame_pages.h"
#include "platform/host/host_application.h"
#include "runtime/host_log.h"
#include "runtime/script/user_script.h"
#include "web/process_asp.h"
#include "web/request_status.h"

namespace kvo::frames {
namespace {

using runtime::Hook;
constexpr std::string_view kTrap = "CorvaneR2B";

// The state-dependent images of one request.
struct BarImages {
  // Complete image paths, each gButtonPrefix plus an ending; expcon_alt is the text that goes with
  // expcon.
  std::string stop, pause, play, expcon, expcon_alt;
  bool explode = false;
};

// At most one of stop, pause and play gets its active look: status "paused" gives _stop, _paused
// and _play. A status such as "sleeping" leaves all three plain.
BarImages StateImages(RuntimeState& state, web::RequestContext& r) {
  const std::string& prefix = state.settings.gButtonPrefix;
  const std::string& status = r.gPlayerStatus;
  BarImages images;
  images.stop = prefix + (status == "stopped" ? "_stopped.gif" : "_stop.gif");
  images.pause = prefix + (status == "paused" ? "_paused.gif" : "_pause.gif");
  images.play = prefix + (status == "playing" ? "_playing.gif" : "_play.gif");
  // A throw is logged and leaves explode false, so the bar then shows the condense image and an
  // expcon press condenses.
  runtime::TrapAndLog(state, kTrap, [&] { images.explode = web::AlbumPlaylist(r); });
  images.expcon = prefix + (images.explode ? "_explode.gif" : "_condense.gif");
  images.expcon_alt = images.explode ? "explode album" : "condense tracks";
  return images;
}

// The press-feedback script. The pressed look of a button image steps the
// second digit of its set name by two, modulo five: set 02 shows set 04.
std::string PressScript(const RuntimeState& state) {
  std::string folder;  // gButPath after its first "/" past the first character
  // The search starts at 1 to step over a leading slash: "/img/but/" finds the slash at 4 and
  // leaves "but/". Without a second slash the folder stays empty.
  const std::size_t slash = state.settings.gButPath.find('/', 1);
  if (slash != std::string::npos) folder = state.settings.gButPath.substr(slash + 1);
  // The script's ack() returns this when it meets no underscore on its way back from the
  // extension. Otherwise it changes the digit before the last underscore; 4 becomes 6 and then 1,
  // so set 04 shows set 01.
  const std::string fallback = state.settings.gButtonPrefix + "_stop.gif";
  // A press posts into hFR2B only once the answer of the press before it
  // has loaded there (or 5 s have passed): a second post into the frame
  // would cancel the first, and two quick presses would count once.
  return "<SCRIPT LANGUAGE=\"JavaScript\">"
         "var pressQueue = []; var pressPage = null;\r\n"
         "function SendPress(button) { pressQueue.push(button); if (pressPage == null) SendNextPress(); }\r\n"
         "function SendNextPress() { if (pressQueue.length == 0) { pressPage = null; return; }"
         " pressPage = PressTargetPage();"
         " document.hidden.ClientAction.value = pressQueue.shift();"
         " document.hidden.submit(); WaitForPress(0);}\r\n"
         "function PressTargetPage() { try { return parent.frames['hFR2B'].document; } catch (e) { return 0; } }\r\n"
         "function WaitForPress(waited) { var now = PressTargetPage();"
         " if ((now != pressPage && (!now || now.readyState == 'complete')) || waited >= 5000) SendNextPress();"
         " else setTimeout(function () { WaitForPress(waited + 50); }, 50);}\r\n"
         "function SubmitHiddenMinFeedback(button) { if (button != '') {"
         " document.images[button].src = ack(document.images[button].src);"
         " SendPress(button);}}\r\n"
         "var unpressed = {};\r\n"
         "function SubmitHidden(button) { if (button != '') {"
         " var was = unpressed[button] || document.images[button].src; unpressed[button] = was;"
         " setTimeout(function () { restore(button, was); delete unpressed[button]; }, 500);"
         " document.images[button].src = ack(was);"
         " SendPress(button);}}\r\n"
         "function restore(button, filepath) {  document.images[button].src = filepath;}\r\n"
         "function ack(path) { var j = path.length - 5;"
         " while (j > 2) { if (path.charAt(j) == '_') {"
         " var num = parseInt(path.charAt(j - 1), 10) + 2; if (num > 4) num -= 5;"
         " return '" +
         JsStringText(folder) +
         "' + path.charAt(j - 2) + num + path.substring(j); }"
         " j--; }"
         " return '" +
         JsStringText(fallback) +
         "';}"
         "</SCRIPT>\r\n";
}

// One row per possible button, drawn in table order. The id does three jobs that must agree: it
// names the image for the script, it is the argument of the press, and it comes back as
// ClientAction.
struct Button {
  const char* id;
  // Points at the button's flag in gButtons; a row whose flag is off is skipped.
  bool runtime::ButtonRecord::*on;
  // True picks SubmitHiddenMinFeedback, which leaves the pressed image in place; false picks
  // SubmitHidden, which puts the old image back after 500 ms. SubmitHidden remembers that old
  // image in `unpressed`, since a second press within the 500 ms would otherwise take the pressed
  // image for the one to restore.
  bool min_feedback;
  // A row with null here needs its own branch in BuildR2BPage: the last branch appends this
  // pointer to a std::string, which must not be given null.
  const char* ending;  // image after gButtonPrefix; null: a state image
  // Null where the text depends on the player's state and is set while the page is built.
  const char* alt;
};

constexpr Button kButtons[] = {
    {"expcon", &runtime::ButtonRecord::expcon, true, nullptr, nullptr},
    {"prev", &runtime::ButtonRecord::prev, false, "_prev.gif", "prev"},
    {"next", &runtime::ButtonRecord::next, false, "_next.gif", "next"},
    {"preview", &runtime::ButtonRecord::preview, false, "_preview.gif", "Preview"},
    {"alternate", &runtime::ButtonRecord::alternate, false, "_alternate.gif", "alternate"},
    {"optimize", &runtime::ButtonRecord::optimize, false, "_optimize.gif", "optimize"},
    {"mode", &runtime::ButtonRecord::mode, false, "_random.gif", "random"},
    {"shuffle", &runtime::ButtonRecord::shuffle, false, "_shuffle.gif", "shuffle"},
    {"loop", &runtime::ButtonRecord::loop, false, "_loop.gif", "loop"},
    {"play", &runtime::ButtonRecord::play, true, nullptr, "play"},
    {"pause", &runtime::ButtonRecord::pause, true, nullptr, "pause"},
    {"stop", &runtime::ButtonRecord::stop, true, nullptr, "stop"},
    {"volp", &runtime::ButtonRecord::volp, false, "_v-up.gif", "Volume Up"},
    {"volm", &runtime::ButtonRecord::volm, false, "_v-down.gif", "Volume down"},
    {"mute", &runtime::ButtonRecord::mute, false, "_mute.gif", "mute"},
    {"speaker1", &runtime::ButtonRecord::speaker1, false, nullptr, "speaker1"},
    {"speaker2", &runtime::ButtonRecord::speaker2, false, nullptr, "speaker2"},
    {"awaken", &runtime::ButtonRecord::awaken, false, "_sleepwake.gif", nullptr},
};

// Runs under a single trap of the caller, so a throw partway leaves in the buffer what was added
// up to then.
void BuildR2BPage(RuntimeState& state, web::RequestContext& r, const BarImages& images) {
  FastString& page = r.gPageBuffer;
  page.Add("<HTML><HEAD>");
  page.Add(PressScript(state));
  // The body tag is still open after this call; the next Add brings its last attribute and the
  // closing bracket.
  web::WriteBodyTag(state, r);
  // No side margins: buttons sized to share the column among them fill the
  // frame's whole width.
  page.Add(" marginwidth='0'><br><center>");
  // With bgc set, the table gets a picture whose path is gBakPath, rbc and bgc joined and ended
  // with _bg.gif; with bgc empty, just the colour bcb.
  if (!state.settings.gStyle.bgc.empty()) {
    page.Add("<table border=\"3\" bgcolor=\"#000000\" background=\"" +
             Html(state.settings.gBakPath + state.settings.gStyle.rbc + state.settings.gStyle.bgc) +
             "_bg.gif\" cellpadding=\"0\" cellspacing=\"0\">");
  } else {
    page.Add("<table border=\"3\" bgcolor=\"" + Html(state.settings.gStyle.bcb) + "\" cellpadding=\"0\" cellspacing=\"0\">");
  }
  page.Add("<tr><td>");
  int written = 0;
  for (const Button& button : kButtons) {
    if (!(state.settings.gButtons.*button.on)) continue;
    const std::string id = button.id;
    std::string image;
    std::string alt = button.alt ? button.alt : "";
    if (id == "expcon") {
      image = images.expcon;
      alt = images.expcon_alt;
    } else if (id == "play") {
      image = images.play;
    } else if (id == "pause") {
      image = images.pause;
    } else if (id == "stop") {
      image = images.stop;
    } else if (id == "speaker1") {
      image = state.settings.gButtonPrefix + state.web.gCurrentSpeaker1 + ".gif";
    } else if (id == "speaker2") {
      image = state.settings.gButtonPrefix + state.web.gCurrentSpeaker2 + ".gif";
    } else {
      image = state.settings.gButtonPrefix + button.ending;
    }
    if (id == "awaken") alt = r.gPlayerStatus == "sleeping" ? "Awaken" : "Sleep";
    // The image name has to equal the id, as the script finds the picture through
    // document.images[button]. gImageSizeAttr is joined on with no spaces added around it.
    page.Add("<a href=\"javascript:" + std::string(button.min_feedback ? "SubmitHiddenMinFeedback" : "SubmitHidden") +
             "('" + id + "')\"><img name='" + id + "'" + (id == "expcon" ? "" : " border='0'") + " src='" +
             Html(image) + "'" + r.gImageSizeAttr + "alt='" + Html(alt) + "'></a>");
    ++written;
    // The spacer belongs between buttons: with gButtonCount 3 it follows the first and the second
    // but not the third. Only drawn buttons are counted, so rows that are switched off do not
    // shift it. awaken gets none after it, whatever the count.
    if (id != "awaken" && written < state.settings.gButtonCount) {
      page.Add("<img src='" + Html(state.settings.gImgPath) + "blank5x5.gif' width='7' height='5'>");
    }
  }
  page.Add("</td></tr></table></center>");
  // The script reaches this form by its name. The target sends the answer to hFR2B, so the visible
  // bar is not replaced by the empty answer to a press.
  page.Add("<form name='hidden' target='hFR2B' method='get' action='" + std::string(kPage) + "'>");
  // The script overwrites this value before it submits. Sent as it stands, for example ~playing~,
  // it would match no press name and do nothing.
  page.Add("    <input type='hidden' name='ClientAction' value='~" + Html(r.gPlayerStatus) + "~'>");
  page.Add("<input type='hidden' name='Frame' value='R2B'></form>");
  page.Add("</BODY></HTML>");
}

// What a press stands for: the hook the script is offered first, and the player member that
// follows unless the script vetoes it. speaker1 and speaker2 name the same member and differ in
// their hook.
struct Action {
  const char* client_action;
  Hook hook;
  // Has to be a literal, because HookThenMember keeps only a view of it, possibly beyond the end
  // of the request.
  const char* member;
};

// Presses without a condition; expcon, awaken and custom2 are decided below.
constexpr Action kActions[] = {
    {"preview", Hook::PreviewPlaylist, "PreviewPlaylist"},
    {"loop", Hook::LoopPlaylist, "LoopPlaylist"},
    {"prev", Hook::PrevTrack, "PrevTrack"},
    {"next", Hook::NextTrack, "NextTrack"},
    {"alternate", Hook::AlternateChanger, "AlternateChanger"},
    {"optimize", Hook::OptimizeChanger, "OptimizeChanger"},
    {"shuffle", Hook::ShufflePlaylist, "ShufflePlaylist"},
    {"play", Hook::PlayPlayer, "PlayPlayer"},
    {"pause", Hook::PausePlayer, "PausePlayer"},
    {"stop", Hook::StopPlayer, "StopPlayer"},
    {"mode", Hook::PlayerMode, "PlayerMode"},
    {"mute", Hook::PlayerMuteToggle, "PlayerMuteToggle"},
    {"volp", Hook::VolumeUp, "VolumeUp"},
    {"volm", Hook::VolumeDown, "VolumeDown"},
    {"exit", Hook::UnloadPlayer, "UnloadPlayer"},
    {"speaker1", Hook::SetSpeaker1, "SetSpeaker"},
    {"speaker2", Hook::SetSpeaker2, "SetSpeaker"},
};

// Turns the press name into an Action and hands that to HookThenMember. explode comes from a fresh
// album check in the request of the press, not from the page the button was drawn on.
void RespondToSelection(RuntimeState& state, web::RequestContext& r, int slot, bool explode) {
  constexpr std::string_view kRespond = "RespondToSelection";
  const std::string& pressed = r.gClientAction;
  // This press goes to the script alone; no player member follows it.
  if (pressed == "custom2") {
    runtime::TrapAndLog(state, kRespond, [&] {
      if (state.settings.gScriptEnable && state.gUserScript) {
        state.gUserScript->Notify(true, Hook::custom2, runtime::SlotParameter(slot));
      }
    });
    return;
  }
  // Value-initialised, so client_action stays null until a branch or a table row fills it.
  Action action{};
  if (pressed == "expcon") {
    action = explode ? Action{"expcon", Hook::ExplodeAlbum, "ExplodeAlbum"}
                     : Action{"expcon", Hook::CondenseAlbum, "CondenseAlbum"};
  } else if (pressed == "awaken") {
    action = r.gPlayerStatus == "sleeping" ? Action{"awaken", Hook::AwakenPlayer, "AwakenPlayer"}
                                           : Action{"awaken", Hook::SleepPlayer, "SleepPlayer"};
  } else {
    for (const Action& row : kActions) {
      if (pressed == row.client_action) action = row;
    }
  }
  // Still null only for a name that nothing matched, such as one in another letter case. It is
  // dropped without a hook, a member call or a log entry.
  if (action.client_action == nullptr) return;
  // The status device follows a sleep or an unload only when it happened.
  const std::string_view member = action.member;
  // Stays empty for the other members, and HookThenMember then has nothing to run after them.
  std::function<void()> then;
  if (member == "SleepPlayer" || member == "UnloadPlayer") {
    // This can run after the request is over, when the command has to wait its turn. It therefore
    // copies the two views, which point at literals, and takes nothing from the request; only
    // state is held by reference and has to outlive it.
    then = [&state, member, respond = kRespond] {
      // Needs its own trap, because the one around HookThenMember is gone by the time a waiting
      // command runs.
      runtime::TrapAndLog(state, respond, [&] {
        if (state.settings.gStatusDevice.empty() || !state.settings.gPopulateTTFDevices) return;
        state.host.Hs().SetDeviceString(state.settings.gStatusDevice, member == "SleepPlayer" ? "sleeping" : "unloaded");
      });
    };
  }
  // Catches what the player member throws when it runs at once, for instance when the player's
  // kind lacks that member.
  runtime::TrapAndLog(state, kRespond, [&] { HookThenMember(state, slot, action.hook, action.member, std::move(then)); });
}

}  // namespace

void CorvaneR2B(RuntimeState& state, web::RequestContext& r) {
  runtime::TrapAndLog(state, kTrap, [&] {
    runtime::DebugLog(state, "ClientR2B >" + r.gClientAction + "<,   " + r.gPlayerStatus +
                                 ", Player=" + std::to_string(r.gCurrentPlayer));
  });
  const BarImages images = StateImages(state, r);
  if (state.settings.gScriptEnable) {
    const std::string slot = runtime::SlotParameter(r.gCurrentPlayer);
    // Each question has its own trap: if one throws, that speaker keeps the name stored by an
    // earlier request and the other is still asked.
    runtime::TrapAndLog(state, kTrap,
                        [&] { state.web.gCurrentSpeaker1 = AskScript(state, Hook::GetCurrentSpeaker1, slot); });
    runtime::TrapAndLog(state, kTrap,
                        [&] { state.web.gCurrentSpeaker2 = AskScript(state, Hook::GetCurrentSpeaker2, slot); });
  }
  if (!r.gClientAction.empty()) {
    RespondToSelection(state, r, r.gCurrentPlayer, images.explode);
  } else {
    runtime::TrapAndLog(state, kTrap, [&] { BuildR2BPage(state, r, images); });
  }
}

}  // namespace kvo::frames
