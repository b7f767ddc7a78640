#pragma once

// A temporary host folder for the maintenance tests: Config/ with the INI
// files, Logs/host.log read back line by line, and a Logger over the real
// automation host layer.

#include <filesystem>
#include <string>
#include <vector>

#include "maintenance/run/automation_host.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/logger.h"
#include "maintenance/window/progress_display.h"
#include "support/files.h"
#include "support/host_log.h"
#include "support/temp_folder.h"

namespace kvo::maintenance::testing {

class HostFolder : public test::TempFolder {
 public:
  HostFolder() : TempFolder("maint") { std::filesystem::create_directories(Path() / "Config"); }

  // The messages of the host log ("source<TAB>message"), without the date
  // and without the summary each run ends with, nor the lines before it that
  // name the albums and tracks removed (the integration tests read them).
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines = test::HostLogLines(Path() / "Logs" / "host.log");
    std::erase_if(lines, [](const std::string& line) {
      return line.starts_with("kvoMusic\tSummary: ") || line.starts_with("kvoMusic\tRemoved the track ") ||
             line.starts_with("kvoMusic\tRemoved the album ");
    });
    return lines;
  }
};

// A Logger writing into a host folder's log, with no window drawn.
struct LogRig {
  HostFolder folder;
  AutomationHost host{folder.Path()};
  ProgressDisplay display{nullptr, false};
  AbortFlag abort;
  Logger log{&host, display, abort};
};

}  // namespace kvo::maintenance::testing
