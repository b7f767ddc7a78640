#pragma once

// The server's state object: the log, the pending reply text, the host
// substitute, the settings of the configuration message and the player
// table. Constructed once by the program; host thread only.

#include <string>

#include "players/player_services.h"
#include "players/slot_table.h"
#include "server/homeseer.h"
#include "server/pending_reply.h"
#include "server/player_table.h"
#include "server/server_jukebox.h"
#include "server/server_log.h"
#include "server/server_player_host.h"

namespace kvo::server {

// The values a configuration message sets.
struct ServerSettings {
  std::string gLibraryDatabase;
  std::string PlaylistPath2;
  std::string coverPath;
  std::string gHomeseerComputer;

  friend bool operator==(const ServerSettings&, const ServerSettings&) = default;
};

struct ServerState {
  ServerState() { player_host.slot_table = &slots; }
  ServerState(const ServerState&) = delete;
  ServerState& operator=(const ServerState&) = delete;

  ServerLog log;
  PendingReply pending;
  Homeseer hs{pending, log};
  ServerSettings settings;
  ServerPlayerHost player_host{hs, log};
  // The Slink-e control has been set up (at most once per run): set and
  // cleared by the jukebox link, read by the player table through it.
  bool gSlinkeInitialized = false;
  // The link with a jukebox program of this computer.
  ServerJukebox jukebox{hs, pending, settings, gSlinkeInitialized};
  SlotTable slots{WithJukebox(player_host.Services(), jukebox.link), player_host};
  PlayerTable players{slots, pending, hs, &jukebox.link};
  // This computer's name, upper-cased.
  std::string gThisComputer;
};

}  // namespace kvo::server
