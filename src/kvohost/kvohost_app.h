#pragma once

namespace kvo::host {

// The whole of kvohost: `kvohost --home DIR [--port N] [--bind ADDR]`.
// Creates the host folder when missing, loads libhspi_kvoMusic.so from
// beside the executable, registers it and starts it (RegisterCallback,
// InitIO) on the host thread, serves the host's web site, prints
// "listening on http://ADDR:PORT" and runs until SIGINT or SIGTERM, which
// shut the plug-in down (ShutdownIO). Returns the exit code: 0 after a
// signal, 1 when the host cannot start (one line on stderr says why), 2 for
// bad arguments.
int RunKvoHost(int argc, char** argv) noexcept;

}  // namespace kvo::host
