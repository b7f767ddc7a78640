#pragma once

// What a remote slot was told to play, for a kind whose playing lives in its
// server's program (a media player's control, a Winamp the server started):
// the playlist it was given, and the position and transport its server last
// answered or its commands asked for since. When the first answer after its
// connection came up again says the server holds nothing (it restarted, its
// player with it) although the slot was given a playlist, the slot is to give
// it again; until the server plays again the slot keeps showing its copies.
// Host thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvo {

class RemoteResume {
 public:
  // The answer after the playlist went again that stands even when it still
  // says "unloaded" (the server does not play it again).
  static constexpr int kAnswersToWait = 10;

  // ---- What the slot was told.
  // A playlist (its file name) was loaded: its first item plays.
  void Loaded(std::string playlist);
  // Item `one_based` of the playlist plays.
  void PlayedItem(std::int16_t one_based);
  void Played();
  void Paused();
  void Stopped();
  // The next (+1) or the previous (-1) item.
  void Stepped(int by);
  // Unloaded, emptied or edited: nothing the slot could give again.
  void Forget();

  // ---- What the server answers.
  enum class Answer {
    kStore,   // the record stands: the slot stores it
    kKeep,    // the slot keeps its copies: its server is being given its playlist again
    kResume,  // give the server the playlist again (Playlist, Position, Status), keeping the copies
  };
  // A player-info record the server answered; `link_ups` is the count of
  // the connection's coming up (RemoteLink::LinkUps) when it arrived.
  Answer Reported(std::string_view player_info, std::uint32_t link_ups);
  // The slot keeps its copies while it gives its server the playlist again.
  bool Resuming() const noexcept { return resuming_; }
  // It waited kAnswersToWait answers of "unloaded" in vain (the last Reported
  // answered kStore for that): true once, then false.
  bool GaveUp() noexcept;

  const std::string& Playlist() const noexcept { return playlist_; }
  // Zero-based.
  std::int32_t Position() const noexcept { return position_; }
  // "playing", "paused" or "stopped".
  const std::string& Status() const noexcept { return status_; }

 private:
  std::string playlist_;  // empty: nothing to give again
  std::int32_t position_ = 0;
  std::string status_;
  std::uint32_t answered_link_ups_ = 0;
  bool resuming_ = false;
  int waited_ = 0;
  bool gave_up_ = false;
};

}  // namespace kvo
