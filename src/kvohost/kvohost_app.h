#pragma once

namespace kvo::host {

// The whole of kvohost: `kvohost --home DIR [--demo] [--port N] [--bind ADDR]
// [--plugin FILE]... [--log-max-bytes N]`. Creates the host folder when
// missing (with --demo, a new one becomes the demo house), loads
// libhspi_kvoMusic.so from beside the executable and then each --plugin
// library, registers and starts them (RegisterCallback, InitIO) on the host
// thread, serves the host's web site, prints "listening on http://ADDR:PORT"
// and runs until SIGINT or SIGTERM, which shut the plug-ins down
// (ShutdownIO). `kvohost --home DIR --set-password USER` instead stores the
// password read from stdin for the site's login, and ends. Returns the exit
// code: 0 after a signal or a stored password, 1 when the host cannot start
// (one line on stderr says why), 2 for bad arguments or no password.
int RunKvoHost(int argc, char** argv) noexcept;

}  // namespace kvo::host
