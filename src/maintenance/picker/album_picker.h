#pragma once

// The AlbumPicker mode: the album picker's pages are generated anew into the
// host's web site, in the folder behind the address "/kvoMusic/AlbumPicker/"
// (html/kvoMusic/AlbumPicker under the host folder), and the albums' covers
// are published into the web cover folder (html + coverPath). The host's web
// server serves the pages; their links and forms send the picker requests to
// the plug-in's page.

#include <string_view>

#include "maintenance/picker/album_page.h"

namespace kvo::maintenance {

class LibraryForm;

// The folders of a build for the host folder `app_path` and the web path
// `cover_path` ("/" at both ends).
PickerFolders PickerFoldersFor(std::string_view app_path, std::string_view cover_path);

// The whole mode: every page generated (picker_listing.h) into a folder
// beside the page folder, which then takes the page folder's place in one
// step, the old pages going with it (a page whose text is unchanged is the
// old page's file, linked into the new folder, and a cover published before
// and unchanged since is not copied again): a build that stops on an error, or is
// killed, leaves the old pages as they were (a folder left by a killed build
// is removed by the next). When the folder cannot be made (html/kvoMusic
// missing) or put in place, the mode logs "BuildAlbumPicker - Album Picker
// File may be open" and stops the run (RunStopped), as a build that stops on
// an error does.
void BuildAlbumPicker(LibraryForm& form);

}  // namespace kvo::maintenance
