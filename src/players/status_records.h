#pragma once

// The three status records every player reports, and the forms they travel
// in: fields separated by NUL, no terminator, no escaping (a field never holds
// NUL). The current-track and playlist records begin with a separator, so a
// split gives an empty field 0 first.
//
// The jukebox keeps two of them in a template form in which "<BB>" stands for
// a separator and "<BR>" ends a template segment. A remote server may answer
// "same" for a record that has not changed since its last answer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo {

class PlaylistStatus;

inline constexpr char kRecordSeparator = '\0';

// Status words.
inline constexpr std::string_view kStatusPlaying = "playing";
inline constexpr std::string_view kStatusPaused = "paused";
inline constexpr std::string_view kStatusStopped = "stopped";
inline constexpr std::string_view kStatusUnloaded = "unloaded";
inline constexpr std::string_view kStatusSleeping = "sleeping";

// ---- Player-info record: status word, playlist position, track length.

struct PlayerInfoRecord {
  std::string status;
  std::string position;  // decimal
  std::string length;    // seconds (m:ss for SliMP3), empty from the jukebox

  friend bool operator==(const PlayerInfoRecord&, const PlayerInfoRecord&) = default;
};

std::string BuildPlayerInfo(const PlayerInfoRecord& record);
// The record's three fields; nullopt when the text does not split into exactly
// three (each kind decides how it reads such a text).
std::optional<PlayerInfoRecord> ParsePlayerInfo(std::string_view text);

// ---- Current-track record: ten fields, field 0 empty.

struct CurrentTrackRecord {
  std::string cdjid;       // %CDJID%
  std::string track_num;   // %TRACKNUM%
  std::string calc_meta;   // %CALCMETA%: a complete refresh tag
  std::string artist;      // %ARTIST%
  std::string album;       // %ALBUM%
  std::string track;       // %TRACK%
  std::string track_time;  // %TRACKTIME%
  std::string time_left;   // %TIMELEFT%
  std::string cover;       // %COVER%: "notfnd.jpg" when there is none

  friend bool operator==(const CurrentTrackRecord&, const CurrentTrackRecord&) = default;
};

inline constexpr std::size_t kCurrentTrackFieldCount = 10;
// Nine separators: the record of a player that knows no current track.
std::string EmptyCurrentTrackRecord();
std::string BuildCurrentTrack(const CurrentTrackRecord& record);
// nullopt unless the text splits into exactly ten fields with field 0 empty.
std::optional<CurrentTrackRecord> ParseCurrentTrack(std::string_view text);

// ---- Playlist record: a head of thirteen fields, five per item, one closing field.

inline constexpr std::string_view kStartOfPlaylist = "Start of Playlist";
inline constexpr std::string_view kEndOfPlaylist = "End of Playlist";
inline constexpr std::size_t kPlaylistHeadFieldCount = 13;
inline constexpr std::size_t kPlaylistItemFieldCount = 5;

struct PlaylistItemFields {
  std::string explode;   // %EXPLODE%: "true" or "false"
  std::string position;  // %PLAYLIST_POSITION%, from 1
  std::string artist;    // %PLAYLIST_ARTIST%
  std::string album;     // %PLAYLIST_ALBUM%
  std::string track;     // %PLAYLIST_TRACK%

  friend bool operator==(const PlaylistItemFields&, const PlaylistItemFields&) = default;
};

struct PlaylistRecord {
  std::string full_filename;  // %PLAYLIST_FULL_FILENAME%
  std::string filename;       // %PLAYLIST_FILENAME%
  std::string cur_position;   // %PLAYLIST_CUR_POSITION%
  std::string artist_next;    // %PLAYLIST_ARTIST_NEXT%
  std::string artist_prev;    // %PLAYLIST_ARTIST_PREV%
  std::string album_next;     // %PLAYLIST_ALBUM_NEXT%
  std::string album_prev;     // %PLAYLIST_ALBUM_PREV%
  std::string track_next;     // %PLAYLIST_TRACK_NEXT%
  std::string track_prev;     // %PLAYLIST_TRACK_PREV%
  std::string position_next;  // %PLAYLIST_POSITION_NEXT%
  std::string position_prev;  // %PLAYLIST_POSITION_PREV%
  std::vector<PlaylistItemFields> items;

  friend bool operator==(const PlaylistRecord&, const PlaylistRecord&) = default;
};

// Ten separators: the record of a player that holds no playlist record.
std::string EmptyPlaylistRecord();
std::string BuildPlaylist(const PlaylistRecord& record);
// nullopt unless the text has 13 + 5n + 1 fields, field 0 empty, field 1
// "Start of Playlist" and the last field "End of Playlist".
std::optional<PlaylistRecord> ParsePlaylist(std::string_view text);

// ---- Template form.

inline constexpr std::string_view kFieldMarker = "<BB>";
inline constexpr std::string_view kSegmentEndMarker = "<BR>";

inline constexpr std::string_view kCurrentTrackTemplate =
    "<BB>%CDJID%<BB>%TRACKNUM%<BB>%CALCMETA%<BB>%ARTIST%<BB>%ALBUM%<BB>%TRACK%<BB>%TRACKTIME%<BB>%TIMELEFT%<BB>"
    "%COVER%<BR>";
inline constexpr std::string_view kPlaylistHeadTemplate =
    "<BB>Start of Playlist<BB>%PLAYLIST_FULL_FILENAME%<BB>%PLAYLIST_FILENAME%<BB>%PLAYLIST_CUR_POSITION%<BB>"
    "%PLAYLIST_ARTIST_NEXT%<BB>%PLAYLIST_ARTIST_PREV%<BB>%PLAYLIST_ALBUM_NEXT%<BB>%PLAYLIST_ALBUM_PREV%<BB>"
    "%PLAYLIST_TRACK_NEXT%<BB>%PLAYLIST_TRACK_PREV%<BB>%PLAYLIST_POSITION_NEXT%<BB>%PLAYLIST_POSITION_PREV%<BR>";
inline constexpr std::string_view kPlaylistItemTemplate =
    "<BB>%EXPLODE%<BB>%PLAYLIST_POSITION%<BB>%PLAYLIST_ARTIST%<BB>%PLAYLIST_ALBUM%<BB>%PLAYLIST_TRACK%<BR>";
inline constexpr std::string_view kPlaylistEndTemplate = "<BB>End of Playlist<BR>";
inline constexpr std::string_view kSearchListHeadTemplate = "<BB>Start of Searchlist<BR>";
inline constexpr std::string_view kSearchListItemTemplate =
    "<BB>%SEARCHLIST_CDJID%<BB>%SEARCHLIST_TRACKNUM%<BB>%SEARCHLIST_ARTIST%<BB>%SEARCHLIST_ALBUM%<BB>"
    "%SEARCHLIST_TRACK%<BR>";
inline constexpr std::string_view kSearchListEndTemplate = "<BB>End of Searchlist<BR>";

// A record from its template form: every "<BR>" removed, then every "<BB>"
// replaced by a separator. A text without markers passes unchanged.
std::string FromTemplateForm(std::string_view text);

// ---- "same".

inline constexpr std::string_view kSameRecord = "same";

// Stores a received current-track or playlist record: the text "same" (exact
// letter case) keeps the stored copy, any other text replaces it.
void StoreReceivedRecord(std::string& stored, std::string_view received);
void StoreReceivedRecord(PlaylistStatus& stored, std::string_view received);

}  // namespace kvo
