#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace kvo::library {

// Where the library routines write their host-log lines (source "kvoMusic").
// The plug-in wires both to its host log; either may be left empty.
struct LibraryLog {
  // A line written as it stands ("Created Database Access ...").
  std::function<void(std::string_view message)> line;
  // A trapped failure: the message names the routine ("CreateTable Albums "),
  // and the log routine appends the error.
  std::function<void(std::string_view message, const std::exception& error)> error;

  void Line(std::string_view message) const {
    if (line) line(message);
  }
  void Error(std::string_view message, const std::exception& e) const {
    if (error) error(message, e);
  }
};

}  // namespace kvo::library
