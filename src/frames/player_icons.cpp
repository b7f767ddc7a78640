/*
 * Shows an icon for each enabled player and acts on the click on one. A request without a
 * ClientAction gets the page of icons. Its script sends a click back as "player" plus the slot
 * number, aimed at the frame hFR1C2C, and that second request records the slot for the client's
 * address and loads the player.
 */
#include <string>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "frames/frame_common.h"
#include "frames/frame_pages.h"
#include "platform/host/host_application.h"
#include "players/player.h"
#include "runtime/host_log.h"
#include "runtime/script_hooks.h"
#include "web/process_asp.h"
#include "web/site_settings.h"

namespace kvo::frames {
namespace {

using runtime::Hook;
constexpr std::string_view kTrap = "CorvaneR1C2C";

// The slot a "player" & slot choice names, or -1 when it names no enabled
// player in use.
int ChosenSlot(const RuntimeState& state, const std::string& slot_text) {
  // Halves round to the even number, so "2.5" gives slot 2 and "3.5" gives slot 4. The range is
  // checked while the value is still a double, before it serves as an index.
  if (!IsNumeric(slot_text)) return -1;
  const double slot = BankersRound(Val(slot_text));
  if (slot < 0 || slot > state.slots.gMaxPlayer) return -1;
  const auto index = static_cast<std::size_t>(slot);
  if (!state.slots.gPlayerEnabled[index] || !state.slots.gPlayers[index]) return -1;
  return static_cast<int>(slot);
}

// Strips the prefix the page's script adds, so "player3" becomes slot 3. Text that names no usable
// slot changes nothing.
void ChoosePlayer(RuntimeState& state, web::RequestContext& r) {
  const std::string slot_text = ReplaceAll(r.gClientAction, "player", "");
  const int slot = ChosenSlot(state, slot_text);
  if (slot < 0) return;
  // The site's guest has its choice for its browser while the plug-in runs;
  // it is not saved.
  runtime::TrapAndLog(state, kTrap, [&] {
    if (!web::IsSiteGuest(r)) state.host.Hs().SaveINISetting("Player", r.gClientAddress, slot_text, runtime::kIniFile);
  });
  // Set before the hook is offered and the player loaded, so both find the new choice in place for
  // this address.
  state.web.gClientPlayers[r.gClientAddress] = static_cast<std::int16_t>(slot);
  runtime::TrapAndLog(state, kTrap, [&] {
    runtime::OfferThenDo(state, slot, Hook::LoadPlayer, slot_text, "LoadPlayer", [](Player& player) { player.LoadPlayer(); });
  });
}

void WritePage(RuntimeState& state, web::RequestContext& r) {
  FastString& page = r.gPageBuffer;
  page.Add("<HTML><HEAD><SCRIPT LANGUAGE=\"JavaScript\">");
  // The script's record of the selected icon; it must match the name of an img element written
  // below.
  page.Add(" var sel='player" + std::to_string(r.gCurrentPlayer) + "';");
  // The selected icon's file has an "S" before its four-character extension. A click on another
  // icon takes that letter out of the old one ("aS.gif" to "a.gif") and puts it into the new one
  // ("b.gif" to "bS.gif"), so the page need not be loaded again.
  page.Add(
      " function SubmitHidden(button) { var nis; var nwas; var x; var but; if(button !=''){"
      " document.player.ClientAction.value = \"player\" + button;"
      " but=sel; sel = \"player\" + button;"
      " if (but != sel){ x = document.images[but].src;"
      " nwas = x.substring(0,x.length-5) + x.substring(x.length-4,x.length);"
      " x = document.images[sel].src;"
      " nis = x.substring(0,x.length-4) + \"S\" + x.substring(x.length-4,x.length);"
      " document.images[sel].src = nis; document.images[but].src = nwas;}"
      " document.player.submit(); }}\r\n");
  page.Add("</SCRIPT>");
  // The body tag is left open here, and the next line adds its onLoad and closes it.
  web::WriteBodyTag(state, r);
  page.Add(" onLoad='document.hidden.submit()'>");
  page.Add("<form name='hidden' target='hWDT' method='get' action='" + std::string(kPage) + "'>");
  page.Add("    <input type='hidden' name='Frame' value='Monitor'>");
  page.Add("    <input type='hidden' name='ClientAction' value='WDTInstall'></form>");
  page.Add("<form name='player' target='hFR1C2C' method='get' action='" + std::string(kPage) + "'>");
  page.Add("    <input type='hidden' name='ClientAction' value=''>");
  page.Add("    <input type='hidden' name='Frame' value='R1C2C'></form>");
  page.Add("</BODY></HTML>");
  // With fewer than two players there is nothing to choose, so no icons are drawn.
  if (state.slots.gPlayerTotal < 2) return;
  const std::string spacer = Html(state.settings.gImgPath) + "blank5x5.gif' width='5' height='5'>";
  for (int n = 0; n <= state.slots.gMaxPlayer; ++n) {
    if (!state.slots.gPlayerEnabled[static_cast<std::size_t>(n)]) continue;
    runtime::TrapAndLog(state, kTrap, [&] {
      Player& player = state.slots.At(n);
      std::string icon = player.Icon();
      // The length check keeps size() - 4 from wrapping round on a shorter name.
      if (n == r.gCurrentPlayer && icon.size() >= 4) {
        icon = icon.substr(0, icon.size() - 4) + "S" + icon.substr(icon.size() - 4);
      }
      const std::string slot = std::to_string(n);
      page.Add("<img name='l" + slot + "' src='" + spacer);
      page.Add("<a href=\"javascript:SubmitHidden('" + slot + "')\"><img name='player" + slot +
               "' border='0' src='" + Html(state.settings.gButtonPrefix + "_" + icon) + "' height='35' alt='" +
               Html(player.ExecutableFile()) + "'></a>");
      page.Add("<img name='r" + slot + "' src='" + spacer);
    });
  }
}

}  // namespace

void CorvaneR1C2C(RuntimeState& state, web::RequestContext& r) {
  runtime::TrapAndLog(state, kTrap, [&] { runtime::DebugLog(state, "R1C2C ClientAction=" + r.gClientAction); });
  // ChoosePlayer itself writes nothing to the page buffer.
  if (!r.gClientAction.empty()) {
    runtime::TrapAndLog(state, kTrap, [&] { ChoosePlayer(state, r); });
  } else {
    runtime::TrapAndLog(state, kTrap, [&] { WritePage(state, r); });
  }
}

}  // namespace kvo::frames
