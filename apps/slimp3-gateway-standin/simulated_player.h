#pragma once

// One simulated SliMP3 player of the gateway stand-in: a playlist, a play
// mode that advances on a clock, a volume and a power switch. No sound.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvo::standin {

struct Track {
  std::string path;
  std::string artist;
  std::string title;
  std::string album;
  std::int32_t seconds = 0;
};

// "Artist - Title" of an #EXTINF text split at the first " - "; without it
// the artist is the folder two levels above the file. The album is the
// folder above the file.
Track TrackOf(const std::string& path, const std::string& display, std::int32_t seconds);

class SimulatedPlayer {
 public:
  using Clock = std::chrono::steady_clock;

  // `track_seconds` above 0 plays every track that long (its reported length
  // stays the playlist's).
  explicit SimulatedPlayer(std::int32_t track_seconds = 0) : track_seconds_(track_seconds) {}

  // ---- Commands. Each answers true when a new track started.
  // Loads an .m3u by path and plays its first track; false (and nothing
  // changed) when the file cannot be read or holds no track.
  bool LoadAndPlay(const std::filesystem::path& playlist, Clock::time_point now);
  bool Play(Clock::time_point now);
  // Pauses while playing, resumes while paused.
  void Pause(Clock::time_point now);
  void Stop();
  bool Next(Clock::time_point now);
  bool Previous(Clock::time_point now);
  // Plays item `index` (from 0); false when there is no such item.
  bool PlayIndex(std::size_t index, Clock::time_point now);
  void Clear();
  // Inserts at "Top", "Bottom" or "Next" (after the current item).
  void Add(const std::string& path, const std::string& position);
  void SetRepeat(bool on) { repeat_ = on; }
  // Shuffles the items; the current one moves to the top.
  void Shuffle();
  // "+10", "-10" or a number; kept within 0 to 100.
  void ChangeVolume(const std::string& change);
  // Off stops the player; it plays again only once it is on.
  void SetPower(bool on) {
    power_ = on;
    if (!on) Stop();
  }

  // The current track ended: the next one starts (true), or, after the last
  // one, the list starts over with repeat on, else the player stops.
  bool Advance(Clock::time_point now);

  // ---- State.
  // "play", "pause" or "stop".
  std::string Mode() const;
  std::int32_t Volume() const noexcept { return volume_; }
  bool Power() const noexcept { return power_; }
  bool Shuffled() const noexcept { return shuffled_; }
  std::size_t Index() const noexcept { return index_; }
  const std::vector<Track>& Tracks() const noexcept { return tracks_; }
  const Track* Current() const;
  const Track* At(std::size_t index) const;
  // Seconds played of the current track.
  std::int64_t Elapsed(Clock::time_point now) const;
  // When the current track ends; nullopt unless playing.
  std::optional<Clock::time_point> TrackEnd() const;

 private:
  enum class State {
    Stopped,
    Playing,
    Paused
  };
  bool StartAt(std::size_t index, Clock::time_point now);
  std::chrono::seconds PlayLength(const Track& track) const;

  std::int32_t track_seconds_;
  std::vector<Track> tracks_;
  std::size_t index_ = 0;
  State state_ = State::Stopped;
  Clock::time_point started_{};       // start of play, shifted by pauses
  Clock::duration paused_elapsed_{};  // time played when paused
  std::int32_t volume_ = 50;
  bool power_ = true;
  bool repeat_ = false;
  bool shuffled_ = false;
};

}  // namespace kvo::standin
