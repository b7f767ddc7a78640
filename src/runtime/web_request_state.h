#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/fast_string.h"

namespace kvo::host {
class WebRequest;
class WebResponse;
}  // namespace kvo::host

namespace kvo::runtime {

struct RuntimeState;

inline constexpr int kClientSlotCount = 101;  // client slots 0 to 100 of the per-client queues
inline constexpr int kQueueSlotCount = 21;     // player slots 0 to 20 of the per-client queues

// What one web request works from: overwritten by every request and read by
// the frame builders. A held request (the request-holding object) builds its
// page on a copy of its own, so these are copied aside and put back around it.
struct WebRequestValues {
  // The page text of the request being built; emptied by the web entry once read.
  FastString gPageBuffer;
  // The request and response objects; set only while the request is built.
  host::WebRequest* gRequest = nullptr;
  host::WebResponse* gResponse = nullptr;
  bool gTouchScreen = false;

  // The client and its player.
  std::string gClientAddress;
  std::int16_t gScreenIndex = 0;
  std::string gImageSizeAttr;
  std::int16_t gCurrentPlayer = 0;

  // Query values.
  std::string gClientAction;
  std::string gFrame;
  std::string gPointer;
  std::string gPla;
  std::string gBurn;
  std::vector<std::string> gClientFields;

  // The current player's status snapshot.
  std::string gPlaylistType;
  std::string gPlaylistFolder;
  std::string gPlayerStatus;
  std::string gPlaylistStatus;
  std::string gCurrentStatus;
  std::vector<std::string> gPlaylistFields;
  std::string gCDJID;
  std::string gTrackNum;
  std::string gArtist;
  std::string gAlbum;
  std::string gTrack;
  std::string gTrackTime;
  std::string gTimeLeft;
  std::string gCover;
  std::string gTrackNext;
  std::string gCurrentVolume;
  std::string gPlainArtist;
  std::string gPlainAlbum;

  // The Monitor answer being built.
  std::string gPlainCover;
  std::int32_t gPlaylistFileCount = 0;
  std::string gPlaylistName;
  std::string gPlayItem;
  FastString gMonitorCommands;
  FastString gMonitorTriggers;

  // The host web site's settings and the client's user under its security mode.
  std::string gWebDbPath;
  std::string gUseSecurity;
  std::string gWebDbType;
  std::string gUseSlideInMenu;
  std::vector<std::string> gTouchScreenIPs;
  std::int16_t gHSAtLeast1538 = 0;
  std::string gWebUser;
};

// The web side of the plug-in's state: the request values above and what
// lives per client for the life of the plug-in. Host thread only.
struct WebRequestState : WebRequestValues {
  // Per client, keyed by the client's address.
  std::map<std::string, std::int16_t> gClientPlayers;
  std::map<std::string, std::int32_t> gClientSlots;
  std::map<std::string, std::string> gClientPlayItems;  // the Monitor's last play item per client
  std::int32_t gNextClientSlot = 0;
  // Queued frame commands and reload triggers by player slot and client slot.
  std::array<std::array<std::string, kClientSlotCount>, kQueueSlotCount> gClientCommands{};
  std::array<std::array<std::string, kClientSlotCount>, kQueueSlotCount> gClientTriggers{};

  // Speaker states of the button bar and the Monitor.
  std::string gCurrentSpeaker1;
  std::string gCurrentSpeaker2;

  // The held requests by key: each entry releases its hold.
  std::map<std::string, std::function<void()>> gAspWaitList;
};

}  // namespace kvo::runtime
