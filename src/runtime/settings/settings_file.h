#pragma once

// The plug-in's settings file ("kvoMusic.ini", section "Corvane") as the host
// keeps it, and the names of this computer and the host folder that settings
// are made of.

#include <string>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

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
