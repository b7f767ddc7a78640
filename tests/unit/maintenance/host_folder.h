#pragma once

// A temporary host folder for the maintenance tests: Config/ with the INI
// files, Logs/host.log read back line by line, and a Logger over the real
// automation host layer.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maintenance/abort_flag.h"
#include "maintenance/automation_host.h"
#include "maintenance/logger.h"
#include "maintenance/progress_display.h"

namespace kvo::maintenance::testing {

class HostFolder {
 public:
  HostFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvo-maint-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::create_directories(path_ / "Config");
  }
  ~HostFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  void WriteFile(const std::string& relative, const std::string& text) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // The messages of the host log ("source<TAB>message"), without the date.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::ifstream log(path_ / "Logs" / "host.log");
    std::string line;
    while (std::getline(log, line)) lines.push_back(line.substr(line.find('\t') + 1));
    return lines;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A Logger writing into a host folder's log, with no window drawn.
struct LogRig {
  HostFolder folder;
  AutomationHost host{folder.Path()};
  ProgressDisplay display{nullptr, false};
  AbortFlag abort;
  Logger log{&host, display, abort};
};

}  // namespace kvo::maintenance::testing
