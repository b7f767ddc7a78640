#pragma once

// The one jukebox state of a program: what the jukebox's notifications
// reported, kept by the notification handler and read by the CDJ players and
// the template expansion. Host thread only.

#include <array>
#include <cstdint>
#include <string>

namespace kvo::cdj {

// Rows 0 to 1000 of the playlist and search-list tables: the row number is
// the item's position.
inline constexpr int kMaxRow = 1000;

// What a CDJ player answers from: the jukebox's status word, playlist
// pointer and cover name, and its records in template form. A local CDJ
// reads the jukebox state's; a remote CDJ keeps its own copies.
struct CDJRecords {
  std::string status_text;  // the status word, cleaned as names are
  std::int16_t playlist_pointer = 0;
  std::string cover_name;     // the track's file name made a cover name
  std::string playlist_text;  // the playlist record in template form
  std::string current_text;   // the current-track record in template form
};

struct PlaylistRow {
  std::string position, album, artist, title, explode;
  // The item's track time, CDJID and track number: its track, should the
  // pointer stop on it.
  std::string track_time{}, cdjid{}, track_number{};
};

// The previous or next item of the playlist.
struct NeighbourItem {
  std::string position, album, artist, title;
};

struct Templates {
  std::string current_track, playlist_item, playlist_head, playlist_end, search_item, search_head, search_end;
};

struct CDJState {
  // The seven fields of the latest "playing" notification.
  std::string album, artist, title, track_time, track_path, cdjid, track_number;
  // The latest "time" value after the announcement.
  std::string time_value;
  // Cover file name of the current track ("/album.jpg" after the set-up).
  std::string cover;
  // Artist, " - ", title.
  std::string caption;
  // The announcement cycle: after "playing" waiting; at the first time
  // report of three seconds or more pending; then announced.
  bool waiting = false, pending = false, announced = false;
  std::string speech;
  bool voice = false;  // announcements are spoken

  CDJRecords records;
  std::string search_text;  // the search-list record in template form
  // The current-track and playlist texts say what the jukebox plays: the
  // jukebox reported them since it last linked up (until then they are
  // empty, or an earlier link's, for want of a report).
  bool current_reported = false;
  bool playlist_reported = false;
  // The jukebox said it shuts down ("shutdown") since it last linked up.
  bool shutdown_said = false;
  // Its link ended, and no jukebox linked up since.
  bool link_ended = false;
  // Its program was found gone, and none was started or linked up since.
  bool program_gone = false;
  // A program this link started has not linked up yet, and its start-up
  // time has not run out.
  bool program_starting = false;

  std::string playlist_file;
  int playlist_size = 0;
  std::array<PlaylistRow, kMaxRow + 1> playlist{};
  NeighbourItem previous, next;
  int search_size = 0;
  // Position, album, artist, title, two values kept unread, CDJID, track number.
  std::array<std::array<std::string, 8>, kMaxRow + 1> search{};

  Templates templates;
};

}  // namespace kvo::cdj
