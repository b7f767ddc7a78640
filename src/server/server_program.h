#pragma once

// The whole run of kvoMusicServer: start-up, serving on the host thread until
// "ServerExit", SIGTERM or SIGINT, and the shutdown.

#include <iosfwd>

#include "server/server_options.h"

namespace kvo::server {

// Returns the exit status: 0 after a shutdown, non-zero when the server could
// not listen. Prints "listening on ADDR:PORT" to `out` when ready; errors go
// to `err`.
int RunServerProgram(const ServerOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kvo::server
