#pragma once

// `kvohost --demo`: a new host folder becomes a small house that plays. Before
// the plug-in loads, WriteDemoHouse writes its settings (library, playlist and
// cover folders inside the host folder, a Winamp slot on the stand-in and a
// browser-mode media player as the default player), its house code and a
// library of a few albums; once the plug-in has started (and made the library
// database), RunDemoMaintenance has the maintenance program reconcile the
// library and build the album picker, its progress on our terminal.

#include <filesystem>

namespace kvo::host {

class LocalHost;

namespace demo {

// True when the host folder has no settings of the plug-in yet, so a demo
// house may be written into it.
bool IsNewHostFolder(const std::filesystem::path& home);

// Writes the demo house; `programs` is the folder of kvohost and its
// stand-ins, the tracks' sound files are in ../share/kvoMusic/demo beside it.
// Throws std::runtime_error (with the file) when a sound file is missing or a
// file cannot be written.
void WriteDemoHouse(LocalHost& host, const std::filesystem::path& programs);

// Runs the maintenance program linked in the host folder's bin/kvoMusic for a
// Reconcile, the .m3u twins of its playlists and an AlbumPicker build, each
// waited for. A run that fails
// is logged and reported on stderr; the host goes on.
void RunDemoMaintenance(LocalHost& host);

}  // namespace demo
}  // namespace kvo::host
