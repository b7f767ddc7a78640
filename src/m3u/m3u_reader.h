#pragma once

// The playlist record set in which the Winamp and media players keep their
// loaded playlist, its duplicate-check dictionary, and the .m3u reader that
// fills both.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/db/record_set.h"

namespace kvo {

// Entry key (artist - album - title, each cut to 30 characters) -> the ID of
// the first entry with that key. Keys compare exactly.
using PlaylistDictionary = std::unordered_map<std::string, std::int32_t>;

// What the reader needs of the program around it.
struct M3uReaderHooks {
  // The shared name cleaner; the listing's artist and title go through it.
  // Left empty, names pass unchanged.
  std::function<std::string(std::string_view)> no_nasties;
  // One log line (source, message).
  std::function<void(std::string_view, std::string_view)> write_log;
  // A trapped failure: the message to log and the error that caused it.
  std::function<void(std::string_view, const std::exception&)> log_error;
  // Trace lines ("kvoMusic Debug") are written only when this is set.
  bool debug_mode = false;
  // Asked now and then: true ends the reading (what was read stays). Left
  // empty, the reader reads to the end.
  std::function<bool()> stopped;
};

// An empty, open playlist record set: ID (integer), Populated (Boolean), then
// the text fields Artist, Album, Track, Tracknum, Length, CDJID, Cover and
// Filename of 255 characters each. Field names match without letter case.
db::RecordSet NewPlaylistRecordSet();

// Replaces both outputs with an empty record set and an empty dictionary.
void CreatePlaylistRecordset(db::RecordSet& record_set, PlaylistDictionary& dictionary);

// Reads the text of an .m3u file (as PlaylistFile reads it) into a new record
// set and dictionary and returns the playlist listing: per entry Chr(0), "0", Chr(0), ID, Chr(0), artist,
// Chr(0), album, Chr(0), title (artist and title cleaned by no_nasties).
//
// Every path line (a line that is not empty and does not begin with "#")
// takes the next ID, so an entry's ID is the player's position of it; a path
// of fewer than three folder levels (split at "/" or "\") gives no row and no
// listing entry, but still takes its ID. Artist is the folder two levels above
// the file, album the folder above it, title the file name without ".mp3" and
// without a leading "<artist> - " (both ignoring letter case); Length is the
// seconds of the "#EXTINF:" line right before the path, else "0". Lines are
// UTF-8; bytes that are not valid UTF-8 are read as Windows-1252.
//
// Failures are logged through the hooks and the reader goes on; it does not throw.
std::string ReadM3uPlaylist(std::string_view text, db::RecordSet& record_set, PlaylistDictionary& dictionary,
                            const M3uReaderHooks& hooks);

}  // namespace kvo
