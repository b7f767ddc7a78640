#pragma once

// The library database as the plug-in uses it: where it lives, its creation
// at every reading of the settings, and the lookups the plug-in's parts
// share. Every routine here logs its own failures to the host log (source
// "kvoMusic") and never throws. Host thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_log.h"
#include "library/playlist_queries.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Library log lines written to the host log, with the error appended to a
// trapped failure as every log line of the plug-in is.
library::LibraryLog HostLibraryLog(RuntimeState& state);

// Resolves the database setting now held in gLibraryDatabase: "default"
// takes the locations from the CDJ program's options (saving the four
// library settings when they name a database) or else the plug-in's own
// database file; an empty value is the plug-in's own file. The folders taken
// from the options get their trailing "/". Throws what saving throws.
void ResolveDatabaseMarker(RuntimeState& state);

// Creates the database file when missing and then every missing table
// (SpinnerGenre seeded from Data/kvoMusic/Genre.txt under the host folder).
void InitLibraryDatabase(RuntimeState& state) noexcept;

// Refills gBrowserPlaylists from table Playlists; an open, empty record set
// after a failure.
void BufferPlaylistSelection(RuntimeState& state) noexcept;

// The rows of table Playlists marked for a host device, in database order.
// Throws when the database cannot be read.
std::vector<library::PlaylistDeviceRow> ReadPlaylistDeviceRows(RuntimeState& state);

// The lookups, each on a connection of its own to gLibraryDatabase.
std::string GetLibraryLyrics(RuntimeState& state, std::string_view track_number, std::string_view cdjid) noexcept;
std::string GetCDJID(RuntimeState& state, std::string_view artist, std::string_view title) noexcept;
std::string GetSoundFile(RuntimeState& state, std::string_view cdjid, std::string_view track) noexcept;
std::int16_t GetTrackNum(RuntimeState& state, std::string_view cdjid, std::string_view title) noexcept;

}  // namespace kvo::runtime
