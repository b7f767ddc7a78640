#pragma once

// The remote player protocol between the plug-in and kvoMusicServer:
// framing, messages and program paths that name a computer.

#include "common/path_text.h"         // IWYU pragma: export
#include "players/remote/framing.h"   // IWYU pragma: export
#include "players/remote/messages.h"  // IWYU pragma: export
