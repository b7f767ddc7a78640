#pragma once

// The media-player control: a player of one playlist at a time, commanded by
// its members and read back synchronously (no events). The members are those
// the media players of the plug-in and of the remote server use: the
// settings (autoStart, mute, Volume), URL, the transport controls, the
// current media item, the current playlist with its edits, the play state,
// and close.
//
// Thread rule: a control belongs to the thread that made it (the host thread).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvo::media {

// The published play states the control reports.
inline constexpr std::int32_t kStateUndefined = 0;
inline constexpr std::int32_t kStateStopped = 1;
inline constexpr std::int32_t kStatePaused = 2;
inline constexpr std::int32_t kStatePlaying = 3;
inline constexpr std::int32_t kStateMediaEnded = 8;
inline constexpr std::int32_t kStateReady = 10;

// One item of a playlist.
struct MediaItem {
  // The item's title: the "#EXTINF" title of its playlist line, else the file
  // name without folder and extension.
  std::string name;
  // The item's path as the playlist gives it.
  std::string sourceURL;
  // Seconds; 0 = not known (the item then never ends by itself).
  double duration = 0;

  friend bool operator==(const MediaItem&, const MediaItem&) = default;
};

class MediaControl {
 public:
  virtual ~MediaControl() = default;

  // ---- settings: autoStart (on at first), mute, Volume 0 to 100.
  virtual bool autoStart() const = 0;
  virtual void SetAutoStart(bool value) = 0;
  virtual bool mute() const = 0;
  virtual void SetMute(bool value) = 0;
  virtual std::int32_t Volume() const = 0;
  // Values outside 0 to 100 are taken as the nearer end.
  virtual void SetVolume(std::int32_t value) = 0;

  // The address last assigned. Assigning loads it as the current playlist (an
  // .m3u file gives one item per path line; a missing or unreadable file an
  // empty playlist) and, with autoStart, plays its first item. The empty
  // text closes the control.
  virtual std::string URL() const = 0;
  virtual void SetURL(const std::string& url) = 0;
  // As SetURL, with the playlist's items read already (as ReadPlaylistText
  // reads them): the control reads nothing. Answers the items it held, for
  // the caller to let go of where a long list does not hold it up.
  virtual std::vector<MediaItem> SetURL(const std::string& url, std::vector<MediaItem> items) = 0;

  // ---- controls. Without an item they do nothing.
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void next() = 0;
  virtual void previous() = 0;
  // Plays item `index` (from 0) of the current playlist. Throws
  // std::out_of_range for an index the playlist lacks.
  virtual void playItem(std::int32_t index) = 0;

  // The item being played, paused or stopped at; nothing when none.
  virtual std::optional<MediaItem> currentMedia() = 0;

  // ---- currentPlaylist. HasPlaylist is false until a URL was assigned
  // (the playlist is Nothing then); the other members then throw
  // std::logic_error.
  virtual bool HasPlaylist() const = 0;
  virtual std::int32_t Count() const = 0;
  // Valid until the playlist changes. Throws std::out_of_range for an index
  // the playlist lacks.
  virtual const MediaItem& item(std::int32_t index) const = 0;
  // Adds the file (a new item named after it) before item `index`; an index
  // past the end appends.
  virtual void insertItem(std::int32_t index, const std::string& file) = 0;
  virtual void appendItem(const std::string& file) = 0;
  // Throws std::out_of_range for an index the playlist lacks.
  virtual void RemoveItem(std::int32_t index) = 0;

  // The play state (kState...).
  virtual std::int32_t playState() = 0;

  // Stops and forgets the playlist and the URL.
  virtual void close() = 0;
};

// The clock a simulated control plays by.
using MediaClock = std::function<std::chrono::steady_clock::time_point()>;

// A control that plays nothing audible: it keeps the playlist and the
// position of the current item on a clock. An item of known duration ends
// when its time has run: the next one plays; after the last the state is
// "media ended" for one second, then "stopped" at the last item.
std::unique_ptr<MediaControl> MakeSimulatedControl(MediaClock clock = {});

}  // namespace kvo::media
