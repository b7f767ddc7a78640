/*
 * Reads the computer name once and keeps it for the program's life.
 */
#include "server/local_computer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/path_text.h"

namespace kvo::server {

const std::string& GetLocalComputerName() {
  static const std::string name = [] {
    std::optional<std::string> name = SystemComputerName();
    // A throw leaves the static uninitialised, so the next call tries again.
    if (!name) throw std::runtime_error(std::string("cannot read the computer name: ") + std::strerror(errno));
    return std::move(*name);
  }();
  return name;
}

}  // namespace kvo::server
