#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fast_string.h"
#include "players/playlist_status.h"

namespace kvo::host {
class WebRequest;
class WebResponse;
}  // namespace kvo::host

namespace kvo::web {

// What one web request works from: made by the web entry for the request,
// handed to every step and frame builder that serves it, and gone when the
// page is answered. A held request gets a context of its own; nothing of it
// is kept in the program's state.
struct RequestContext {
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
  // The player's playlist record, and the same or, while that is empty, the
  // default fields: both read in place, sharing the slot's listing.
  PlaylistStatus gPlaylistStatus;
  std::string gCurrentStatus;
  PlaylistStatus gPlaylistFields;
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

// The client's request object. Throws VbError (object not set) outside a request.
const host::WebRequest& RequestOf(const RequestContext& r);

// A server variable of the request.
std::string ServerVariable(const RequestContext& r, std::string_view name);

// A query value of the request; empty when absent.
std::string Query(const RequestContext& r, std::string_view name);

}  // namespace kvo::web
