#pragma once

// The remote player protocol between the plug-in and kvoMusicServer:
// framing, messages and program paths that name a computer.

#include "players/remote/framing.h"       // IWYU pragma: export
#include "players/remote/messages.h"      // IWYU pragma: export
#include "players/remote/network_path.h"  // IWYU pragma: export
