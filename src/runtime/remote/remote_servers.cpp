// Copying the server program beside the remote players' programs.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "common/file_copy.h"
#include "common/path_text.h"
#include "runtime/host_log.h"
#include "runtime/remote/remote_link.h"

namespace kvo::runtime {
namespace {

bool IsSeparator(char c) { return IsPathSeparator(c); }

}  // namespace

void LoadRemoteServers(RuntimeState& state) {
  const std::filesystem::path source = std::filesystem::path(state.settings.gAppPath) / "bin" / "kvoMusic" / "kvoMusicServer";
  std::set<std::string> told;  // computers whose folders cannot be reached
  for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (state.gRemoteServer[slot].empty()) continue;
    TrapAndLog(state, "LoadRemoteServers", [&] {
      const std::string exe = state.slots.At(slot).ExecutableFile();
      const auto last = std::find_if(exe.rbegin(), exe.rend(), IsSeparator);
      if (last == exe.rend()) {
        hsWriteLog(state, kLogSource, "Invalid Remote Executable Path for " + exe);
        return;
      }
      const std::string folder(exe.begin(), last.base() - 1);
      const std::string local_folder = LocalFormOfPath(folder, state.settings.gLocalComputer);
      if (IsNetworkPath(local_folder)) {
        // Another computer's folder, which this one cannot open: nothing to
        // copy to. One line per computer.
        if (told.insert(state.gRemoteServer[slot]).second) {
          hsWriteLog(state, kLogSource,
                     "kvoMusicServer is not copied to " + folder + ": this computer cannot reach the folders of " +
                         state.gRemoteServer[slot] + "; start kvoMusicServer on " + state.gRemoteServer[slot] +
                         " by hand");
        }
      } else {
        try {
          // Renamed over the old program, which may be running.
          CopyFileWhole(source, local_folder + "/kvoMusicServer");
        } catch (const std::system_error&) {
          // a copy that fails is not reported
        }
      }
      // A program in the root of a share ("//COMPUTER/share") has too short a folder.
      const std::string tail = folder.size() > 2 ? folder.substr(2) : std::string();
      if (std::count_if(tail.begin(), tail.end(), IsSeparator) < 2) {
        hsWriteLog(state, kLogSource, "Invalid Remote Executable Path for " + exe);
      }
    });
  }
}

}  // namespace kvo::runtime
