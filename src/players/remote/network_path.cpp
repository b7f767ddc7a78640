/*
 * Splits the computer name off a network path and puts names into one letter case for comparing.
 */
#include "players/remote/network_path.h"

#include "common/text.h"

namespace kvo::remote {

bool IsPathSeparator(char c) noexcept { return c == '/' || c == '\\'; }

std::optional<std::string> NetworkPathComputer(std::string_view path) {
  if (path.size() < 2 || !IsPathSeparator(path[0]) || !IsPathSeparator(path[1])) return std::nullopt;
  path.remove_prefix(2);
  // "//DEN/music" leaves "DEN/music" here, so end stops at 3 and the answer is "DEN".
  std::size_t end = 0;
  while (end < path.size() && !IsPathSeparator(path[end])) ++end;
  return std::string(path.substr(0, end));
}

std::string ComputerNameKey(std::string_view name) { return ToUpperAscii(name); }

}  // namespace kvo::remote
