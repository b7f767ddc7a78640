// kvoMusicServer [--port N] [--bind ADDR] [--allow ADDR[,ADDR...]] [--log FILE]

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/server_options.h"
#include "server/server_program.h"

int main(int argc, char** argv) try {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  kvo::server::ServerOptions options;
  // Only a std::invalid_argument from parsing prints the usage and gives status 2. Other standard
  // exceptions, and those thrown while the server runs, reach the outer handler and give status 1;
  // otherwise the status is the one RunServerProgram returns.
  try {
    options = kvo::server::ParseServerOptions(arguments);
  } catch (const std::invalid_argument& error) {
    std::cerr << "kvoMusicServer: " << error.what() << "\n"
              << kvo::server::kServerUsage << std::endl;
    return 2;
  }
  return kvo::server::RunServerProgram(options, std::cout, std::cerr);
} catch (const std::exception& error) {
  std::cerr << "kvoMusicServer: " << error.what() << std::endl;
  return 1;
}
