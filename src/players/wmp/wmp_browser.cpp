// The media player in a browser: the status report the browser's page posts.

#include "common/text.h"
#include "players/wmp/wmp_player.h"

namespace kvo {
namespace {

// While a browser reports that it has nothing loaded, it is sent the
// playlist again at most this often.
constexpr std::chrono::seconds kReloadInterval{10};

}  // namespace

void WMP::BrowserPageSent() {
  // The new page's player is empty: its first report is sent the playlist at once.
  reloads_.erase(services_.browser.BrowserAddress());
  report_media_.clear();
  report_state_.clear();
  report_duration_.clear();
  ReadBrowserState();
}

void WMP::WMPClient() {
  report_media_ = services_.browser.RequestValue("sourceURL");
  report_state_ = services_.browser.RequestValue("playState");
  report_duration_ = services_.browser.RequestValue("count");
  report_volume_ = services_.browser.RequestValue("volume");
  if (services_.browser.RequestValue("status") == "y") services_.browser.GiveBrowserClientSlot();
  if (!report_media_.empty()) return;

  // The browser's player has nothing loaded: it is sent the playlist of its
  // current player's record. That record stays empty until the browser plays
  // an item, so without it the browser is sent the playlist this player
  // loaded last: one chosen before the browser had a client slot, whose
  // commands were dropped, still reaches it.
  const BrowserRequests::RequestPlaylist request = services_.browser.CurrentRequestPlaylist();
  std::string name = ToLowerAscii(ReplaceAll(request.playlist_name, request.playlist_type, ""));
  if (!name.empty()) {
    name += request.playlist_type;
  } else if (!playlist_name_.empty()) {
    name = playlist_name_ + PlaylistType();
  } else {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  auto& last = reloads_[services_.browser.BrowserAddress()];
  if (last != std::chrono::steady_clock::time_point{} && now - last < kReloadInterval) return;
  last = now;

  const std::string player = std::to_string(request.current_player);
  if (!services_.script.OfferToScript("LoadPlaylist", player + std::string(1, '\0') + name)) return;
  if (list_edited_ && EqualsNoCase(name, web_copy_name_)) {
    SendBrowserList();  // the playlist as edited since it was loaded
  } else {
    LoadPlaylist(name);
  }
  if (services_.settings.gAutoShuffle && services_.script.OfferToScript("ShufflePlaylist", player)) ShufflePlaylist();
  if (services_.script.OfferToScript("PlayPlaylist", player)) PlayPlaylist();
}

}  // namespace kvo
