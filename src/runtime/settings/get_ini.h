#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Reads every setting of section "Corvane" of "kvoMusic.ini" (and the xAP
// and host web port settings) into the shared state, resolves the library
// database location, creates the folders, opens or creates the library
// database, and then sets up what follows from the settings, in a fixed
// order. Runs at start-up and after each save of the setup window, on the
// host thread. Never throws: a statement that fails (a value that does not
// convert, a list too short, a host call that fails) is logged as "GetIni "
// and a number naming the place, and the value it would have set keeps what
// it had; from the remote connections on, failures are skipped silently.
void GetIni(RuntimeState& state) noexcept;

// One key of section "Corvane" of "kvoMusic.ini", or the default when missing.
// Throws what the host throws.
std::string ReadSetting(RuntimeState& state, std::string_view key, std::string_view default_value);

// Saves one key of section "Corvane" of "kvoMusic.ini". Throws what the host throws.
void SaveSetting(RuntimeState& state, std::string_view key, std::string_view value);

// The "drive" of the host folder as other computers reach it: its first
// component ("/srv/hs" gives "srv"). The default of setting HSDrive.
std::string HostFolderDrive(std::string_view app_path);

// The host folder as another computer reaches it through the share `drive`
// of `computer`: "//COMPUTER/drive" followed by the host folder after its
// first component.
std::string NetworkHostFolder(std::string_view computer, std::string_view drive, std::string_view app_path);

// This computer's name in capitals, as the first reading found it.
std::string LocalComputerName();

}  // namespace kvo::runtime
