#pragma once

// Command line of kvoMusicServer:
//   kvoMusicServer [--port N] [--bind ADDR] [--allow ADDR[,ADDR...]] [--log FILE] [--home DIR] [--computer-name NAME]
//                  [--max-connections N] [--max-buffered BYTES] [--frame-wait SECONDS] [--log-max-bytes BYTES]

#include <cstdint>
#include <string>
#include <vector>

#include "server/connection_limits.h"

namespace kvo::server {

struct ServerOptions {
  unsigned short port = 4570;  // 0: any free port
  std::string bind = "0.0.0.0";
  std::vector<std::string> allow = {"127.0.0.1"};
  std::string log_path = "kvoMusicServer.txt";
  // The folder whose Config/registry.ini stands for this computer's registry
  // (the Slink-e server's options); empty: $KVO_HOME, else none.
  std::string home;
  // The computer this server hosts players for (program paths "//NAME/...");
  // empty: this computer's host name.
  std::string computer_name;
  ConnectionLimits limits;
  // The log's size limit: past it, the log moves to its previous file
  // (FILE.1). 0: unbounded.
  std::uintmax_t log_max_bytes = std::uintmax_t{10} << 20;
};

// Throws std::invalid_argument with a message for the user on a bad command line.
ServerOptions ParseServerOptions(const std::vector<std::string>& arguments);

inline constexpr const char* kServerUsage =
    "usage: kvoMusicServer [--port N] [--bind ADDR] [--allow ADDR[,ADDR...]] [--log FILE] [--home DIR] "
    "[--computer-name NAME] [--max-connections N] [--max-buffered BYTES] [--frame-wait SECONDS] [--log-max-bytes BYTES]";

}  // namespace kvo::server
