#pragma once

// The remote player protocol between the plug-in and kvoMusicServer:
// framing, messages, the members commands name and program paths that name a computer.

#include "common/path_text.h"          // IWYU pragma: export
#include "remote_protocol/framing.h"   // IWYU pragma: export
#include "remote_protocol/members.h"   // IWYU pragma: export
#include "remote_protocol/messages.h"  // IWYU pragma: export
