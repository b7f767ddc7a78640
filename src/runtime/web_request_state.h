#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fast_string.h"
#include "common/folder_file_counts.h"
#include "runtime/media/player_pages.h"

namespace kvo {
class BackgroundJobs;
class PlaylistStatus;
}  // namespace kvo

namespace kvo::host {
class WebRequest;
class WebResponse;
}  // namespace kvo::host

namespace kvo::runtime {

struct RuntimeState;

inline constexpr int kClientSlotCount = 101;  // client slots 0 to 100 of the per-client queues
inline constexpr int kQueueSlotCount = 21;    // player slots 0 to 20 of the per-client queues

// The web side of the plug-in's state: what lives per client for the life
// of the plug-in (a request's own values are the web folder's RequestContext). Host thread only.
// A browser's request as a media player reads its status report: the
// request, the browser's current player and that player's playlist record.
struct BrowserRequest {
  host::WebRequest* request = nullptr;
  std::int16_t current_player = 0;
  const PlaylistStatus* playlist_fields = nullptr;
  std::string playlist_type;
};

struct WebRequestState {
  // The address of the latest request's client, kept after the request: a
  // media player's command outside a request goes to the browser that asked last.
  std::string gClientAddress;
  // The report being handed to a media player; null otherwise.
  const BrowserRequest* gBrowserRequest = nullptr;

  // Per client, keyed by the client's address.
  std::map<std::string, std::int16_t> gClientPlayers;
  std::map<std::string, std::int32_t> gClientSlots;
  // Queued frame commands and reload triggers by player slot and client slot.
  std::array<std::array<std::string, kClientSlotCount>, kQueueSlotCount> gClientCommands{};
  std::array<std::array<std::string, kClientSlotCount>, kQueueSlotCount> gClientTriggers{};
  // Which player page of each client holds the browser's media player.
  PlayerPages gPlayerPages;

  // Speaker states of the button bar and the Monitor.
  std::string gCurrentSpeaker1;
  std::string gCurrentSpeaker2;

  // The files of the playlist folders the Monitor counts, each counted
  // again once its folder changed (its watch one of the host loop's).
  FolderFileCounts playlist_file_counts;

  // The library lyrics of the last track the now-playing page looked up.
  std::string gLyrics;
  // The lyrics window's web searches, which run off the host thread; made by
  // the first one.
  std::unique_ptr<BackgroundJobs> lyrics_searches;

  // The held requests by key: each entry releases its hold.
  std::map<std::string, std::function<void()>> gAspWaitList;
};

}  // namespace kvo::runtime
