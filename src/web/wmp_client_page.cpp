/*
 * Passes a status report from a browser's media player page to the WMP object of the slot named in
 * the ClientAction, after checking both the current slot and the named one.
 */
#include "web/wmp_client_page.h"

#include "common/vb.h"
#include "players/remote_forwarder.h"
#include "players/wmp/wmp_player.h"

namespace kvo::web {
namespace {

// The media player of the slot when it plays in the browser; null otherwise.
WMP* BrowserPlayer(const runtime::RuntimeState& state, int slot) {
  const SlotTable& slots = state.slots;
  const int first = slots.gFirstWMP;
  const int count = slots.gPlayerCount[static_cast<int>(PlayerType::WMP)];
  // With first 3 and count 2, only slots 3 and 4 pass.
  if (first < 0 || slot < first || slot >= first + count) return nullptr;
  auto* player = dynamic_cast<WMP*>(slots.Find(slot));
  return player != nullptr && player->CurrentMode() == WMP::Mode::kBrowser ? player : nullptr;
}

}  // namespace

void WMPClientPage(runtime::RuntimeState& state, RequestContext& r) {
  if (BrowserPlayer(state, r.gCurrentPlayer) == nullptr) return;
  if (r.gClientAction.empty()) return;  // the page of the browser's player
  if (!IsNumeric(r.gClientAction)) return;
  const double slot = ToDouble(Variant(r.gClientAction));
  // The range test comes before the cast, which keeps the cast defined; "1.5" fails the
  // whole-number test.
  if (slot < 0 || slot >= kSlotCount || slot != static_cast<int>(slot)) return;
  WMP* player = BrowserPlayer(state, static_cast<int>(slot));
  if (player == nullptr) return;
  const runtime::BrowserRequest report{r.gRequest, r.gCurrentPlayer, &r.gPlaylistFields, r.gPlaylistType};
  state.gBrowserRequest = &report;
  // The report is a local object, so its pointer is cleared on return and also when WMPClient
  // throws.
  struct Reset {
    runtime::RuntimeState& state;
    ~Reset() { state.gBrowserRequest = nullptr; }
  } reset{state};
  player->WMPClient();
}

}  // namespace kvo::web
