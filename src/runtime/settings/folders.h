#pragma once

// The folders the plug-in and the other programs write into, made sure to
// exist at every reading of the settings. Nothing is ever deleted.

#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The host's web folder under the host folder.
inline constexpr std::string_view kHostWebFolder = "html";

// Creates, in this order, whichever of these folders are missing: the folder
// of the library database; html/kvoMusic/Playlists and html/kvoMusic/mp3
// under the host folder; the library folders (LibraryRoot, PlayListPath,
// PlayListPath2, AlbumCoverFolder); the web folders of coverPath, imgPath,
// splPath, butPath, bakPath and numPath under the host's web folder. Never
// throws: each folder is tried whatever happened to the one before.
void CreateFolders(RuntimeState& state) noexcept;

// Creates every missing level of the folder, left to right. The first
// component of a path (its "drive", such as /srv) is never created; of a
// network path (//SERVER/share/...), the server and the share are never
// created, and a missing share is reported. A level that cannot be created
// is logged as "ConfirmFolder " followed by that level, and the levels below
// it are not tried. Never throws.
void ConfirmFolder(RuntimeState& state, std::string_view folder_path) noexcept;

}  // namespace kvo::runtime
