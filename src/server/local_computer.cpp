#include "server/local_computer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kvo::server {

const std::string& GetLocalComputerName() {
  static const std::string name = [] {
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
      throw std::runtime_error(std::string("cannot read the computer name: ") + std::strerror(errno));
    }
    return std::string(buffer);
  }();
  return name;
}

}  // namespace kvo::server
