#pragma once

// The loaded playlist of the players that keep it as the .m3u reader's record
// set and listing (Winamp, the media player), and the track at the player's
// position.

#include <any>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/field_text.h"
#include "m3u/m3u_reader.h"
#include "platform/db/record_set.h"
#include "players/player_services.h"
#include "players/playlist_read.h"
#include "players/playlist_status.h"

namespace kvo::db {
class Database;
}

namespace kvo {

class BackgroundJobs;
class BasicPlayer;

// The record set of the loaded playlist (one row per position, by ID), the
// reader's dictionary, its listing, the library database, and the fields of
// the current track. A new track's row is
// completed from the library database once; its fields feed the status
// records and the published track text. Failures are trapped and logged under
// the player's name. Host thread only.
class TrackedPlaylist {
 public:
  // How a library image file's name becomes the cover a row keeps.
  using CoverOf = std::function<std::string(std::string image_file)>;

  // The player's services and listener must outlive the playlist.
  TrackedPlaylist(const BasicPlayer& player, const PlayerServices& services, PlayerListener& listener);
  ~TrackedPlaylist();
  TrackedPlaylist(const TrackedPlaylist&) = delete;
  TrackedPlaylist& operator=(const TrackedPlaylist&) = delete;

  // Opens the library database the settings name, read-only, when that is a
  // file; otherwise there is none. Throws what opening the file throws.
  void OpenLibrary();
  // An empty record set of the playlist's fields and an empty dictionary.
  void CreateRecordset();

  // Reads an .m3u file into the record set (a missing file keeps the rows
  // and empties the listing), as LoadText.
  void Load(const std::filesystem::path& file, bool debug_mode);
  // Reads the contents of an .m3u file into the record set, sorted by ID,
  // and notes the highest ID. The reader cleans the names with the
  // program's name cleaner and logs to its log, with its trace lines when
  // `debug_mode`. The next poll reports a track change, whatever the
  // reading met.
  //
  // A text of more than kReadAtOnceBytes (a playlist of some thousand
  // entries) is read by a background job, so that the host thread goes on
  // meanwhile: until it has read it all, the record set, dictionary and
  // listing are empty, and the next look (EndPoll, the records) after it
  // ended takes them over whole, with the lines the reader wrote. A later
  // load, or a new record set, stops a read that runs.
  void LoadText(std::shared_ptr<const std::string> text, bool debug_mode);
  void LoadText(std::string_view text, bool debug_mode);
  // What a kind reads of the same text beside the record set, in the same
  // read: `read` runs where the text is read (for a long one on the
  // background read's thread: it holds copies of what it uses, and ends
  // early once `stopped` answers true), `take` on the host thread as the
  // list is taken over, with what `read` made (nothing when the text could
  // not be read, or `read` failed: what the kind had stays).
  struct AlsoRead {
    std::function<std::any(const std::string& text, const std::function<bool()>& stopped)> read;
    std::function<void(std::any made)> take;
  };
  // Loads the file a load found (FindPlaylistIn) as LoadText its text, with
  // what the kind reads of it beside (`also`): the rest of a long one is
  // read by the background read, before it reads the entries; a failure to
  // read it is written as the read's. A kind whose player plays the list
  // before until the new one is taken over (a media player's control)
  // keeps it meanwhile (`plays_on`), so that the slot shows what plays;
  // any other holds nothing of either meanwhile.
  void LoadFile(std::shared_ptr<PlaylistFile> file, bool debug_mode, AlsoRead also = {}, bool plays_on = false);
  // A background read runs, or waits to start: the record set is not the
  // playlist's yet.
  bool Reading() const noexcept { return !reading_.empty() || pending_.has_value(); }
  // Lets go of a list the kind is done with (`list`, of `entries` entries:
  // its control's items, a list before): a long one by a job of its own, as
  // long a list taking as long to free as to make; a short one here.
  void LetGoOf(std::any list, std::size_t entries);
  // From how many entries a list is let go of apart.
  static constexpr std::size_t kLongList = 2000;
  // Takes over what a background read read, when it has ended (the next
  // look, EndPoll or the records, does it too); nothing while it reads.
  void TakeOver();

  static constexpr std::size_t kReadAtOnceBytes = 64 * 1024;
  // A list as a read made it (its rows, dictionary and listing, and the
  // lines the reader wrote): tracked_playlist.cpp's.
  struct ReadList;
  // Reads that may run at once: one wanted, others stopped and ending.
  static constexpr std::size_t kReadsAtOnce = 4;

  // Selects the row with that ID; false when there is none.
  bool FilterOnRow(std::int32_t id);
  // A field of the selected row as text.
  std::string RowText(std::string_view field) const;

  // The track at `position` is new: its row completed from the library
  // (CoverOf makes its cover) unless done before, its fields kept, its start
  // time now; `length` in seconds when the player knows it, else the row's.
  // Then publishes the cover and the track text of the slot.
  void TrackChanged(std::int32_t position, std::int64_t length, const CoverOf& cover_of);
  // A remote slot's new track, as the server's current-track record names
  // it (playlist name, CDJID, track number, an empty field, artist, album,
  // title, length, seconds played, cover): its fields kept, no library
  // look-up (the record set of a remote slot is empty), its start time now;
  // then the cover and the track text of the slot published. A record of
  // another shape is a track without fields.
  void RemoteTrackChanged(std::string_view current_record);
  // Whether the artist and title of that record differ from those last
  // published by RemoteTrackChanged: a record that came after the position
  // it belongs to.
  bool RemoteTrackDiffers(std::string_view current_record) const;

  // The end of a player's poll, each step trapped as `trap`: the polled
  // status published (whether it changed since the last poll is set here),
  // then `track_changed` (the player's track change) when the position
  // differs from the last poll's or `track_differs` holds, else the
  // unchanged track published; the status and position are kept for the
  // next poll, and the title and artist at the position read.
  void EndPoll(const std::string& trap, PolledStatus polled, std::int32_t position,
               const std::function<void()>& track_changed, bool track_differs = false);

  // The player's own report of the current track's seconds played, after
  // EndPoll of the same poll: the count takes it over (standing still while
  // paused as before) when the two are more than kReportedPlaceSlack apart,
  // so that a count already in step does not stutter with each report.
  void FollowReportedPlace(double seconds);
  // A report may be a poll old: two seconds apart is still in step.
  static constexpr std::chrono::seconds kReportedPlaceSlack{2};

  // The playlist record around `position` (next and previous items); it
  // shares the listing.
  PlaylistStatus PlaylistRecord(const std::string& playlist_name, std::int32_t position);
  // The current track's record: the playlist name, CDJID, track number, an
  // empty field, artist, album, title, length, seconds played and cover.
  // The seconds played stand still while the polls find the player paused.
  std::string CurrentRecord(const std::string& playlist_name) const;

  // The clock of the seconds played.
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;

  // The library database (read-only); none: the look-up of a new track fails.
  std::unique_ptr<db::Database> database;
  db::RecordSet rows;
  PlaylistDictionary dictionary;
  // The reader's listing, made once per load (a long playlist's by its
  // background read) and shared with the records answered: a new track's
  // album from the library makes a new one. Never null.
  std::shared_ptr<const FieldText> listing = std::make_shared<const FieldText>();
  std::int32_t highest_id = 0;

 private:
  // "artist NUL title" of the row with that ID, or a lone NUL; leaves the
  // record set filtered on the row.
  std::string PlaylistInfo(std::int32_t id);
  void ReadTitleAndArtist(std::int32_t position);
  // The cover and the track text of the current track published.
  void PublishTrack();
  void LookUpLibrary(std::int32_t id, const CoverOf& cover_of);
  // Stops the background read that runs, or waits to start: its outcome is
  // not wanted.
  void StopReading();
  // Starts the long read that waits, when a job can start: while as many
  // run as may (stopped ones ending), the next look tries again.
  void StartPending();
  // A long list is as long to free as it was to make: the one a short
  // playlist replaces is let go of by a job of its own, off the host thread.
  void LetGoOfLongList();
  // The rows, dictionary and listing read (the rows sorted by ID), the
  // highest ID noted.
  void Install(db::RecordSet read_rows, PlaylistDictionary read_dictionary,
               std::shared_ptr<const FieldText> read_listing);

  const BasicPlayer& player_;
  PlayerServices services_;
  PlayerListener& listener_;

  std::string artist_;
  std::string track_;
  std::string cdjid_;
  std::string track_number_;
  std::string album_;
  std::string cover_;
  std::string length_text_;
  std::chrono::system_clock::time_point track_start_;
  // When the polls found the player paused; nothing while it is not.
  std::optional<std::chrono::system_clock::time_point> paused_since_;
  // "artist NUL title" of the remote track last published.
  std::string remote_track_;

  // The background reads (one at a time is wanted), and the key of the one
  // whose outcome is awaited; empty while none runs.
  std::unique_ptr<BackgroundJobs> reads_;
  std::string reading_;
  // What the kind takes of the read awaited (AlsoRead::take); none: nothing.
  std::function<void(std::any made)> also_take_;
  // A long read no job could start yet, with the list before it.
  struct PendingRead {
    std::shared_ptr<PlaylistFile> file;
    bool debug_mode = false;
    AlsoRead also;
    std::shared_ptr<ReadList> before;
  };
  std::optional<PendingRead> pending_;
  std::uint64_t reads_started_ = 0;

  std::string previous_status_;
  std::int32_t previous_position_ = -1;
};

}  // namespace kvo
