/*
 * Takes a host log apart by its tabs: HostLogLines cuts the time stamps off, and MessagesFrom
 * filters such lines by source.
 */
#include "support/host_log.h"

#include <fstream>

namespace kvo::test {

std::vector<std::string> HostLogLines(const std::filesystem::path& log_file) {
  std::ifstream in(log_file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    lines.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
  }
  return lines;
}

std::vector<std::string> MessagesFrom(const std::vector<std::string>& lines, const std::string& source) {
  // The tab belongs to the prefix, so that "Web" does not match the lines of "WebServer".
  const std::string prefix = source + "\t";
  std::vector<std::string> messages;
  for (const auto& line : lines) {
    if (line.rfind(prefix, 0) == 0) messages.push_back(line.substr(prefix.size()));
  }
  return messages;
}

}  // namespace kvo::test
