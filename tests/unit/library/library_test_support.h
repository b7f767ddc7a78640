#pragma once

#include <string>
#include <vector>

#include "library/library_log.h"

// Collects the lines the library writes, errors as "message | error".
struct CapturedLog {
  std::vector<std::string> lines;

  kvo::library::LibraryLog Sink() {
    return {[this](std::string_view message) { lines.emplace_back(message); },
            [this](std::string_view message, const std::exception& error) {
              lines.push_back(std::string(message) + " | " + error.what());
            }};
  }

  // Lines that begin with the prefix.
  std::vector<std::string> StartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
};
