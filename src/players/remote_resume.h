#pragma once

// What a remote slot was told to play, for a kind whose playing lives in its
// server's program (a media player's control, a Winamp the server started):
// the playlist it was given, and the position and transport its server last
// answered or its commands asked for since. When the first answer after its
// connection came up again says the server holds nothing (it restarted, its
// player with it) although the slot was given a playlist, the slot gives it
// again, as a restore the server refuses when another client gave the slot
// something since it came back. Once the server plays it (its player's
// program started), the slot puts it at the item and in the transport state
// it had; until then the slot keeps showing its copies. Host thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvo {

class RemoteResume {
 public:
  // The answers awaited at each step of a resume (the server plays the
  // playlist again, then is at its item) before the slot shows what the
  // server answers.
  static constexpr int kAnswersToWait = 10;
  // The largest zero-based position a playlist item has (a one-based item is
  // a 16-bit number).
  static constexpr std::int32_t kMaxPosition = 32766;

  // ---- What the slot was told.
  // A playlist (its file name) was loaded: its first item plays.
  void Loaded(std::string playlist);
  // Item `one_based` of the playlist plays.
  void PlayedItem(std::int16_t one_based);
  void Played();
  void Paused();
  void Stopped();
  // The next (+1) or the previous (-1) item, within 0 and kMaxPosition.
  void Stepped(int by);
  // Unloaded, emptied or edited: nothing the slot could give again.
  void Forget();

  // ---- What the server answers.
  enum class Answer {
    kStore,    // the record stands: the slot stores it
    kKeep,     // the slot keeps its copies: its server is being given its playlist again
    kRestore,  // give the server the playlist again (Playlist), keeping the copies
    kPlace,    // the server plays it again: put it at Position() in Status(), keeping the copies
  };
  // A player-info record the server answered; `link_ups` is the count of
  // the connection's coming up (RemoteLink::LinkUps) when it arrived. A
  // position that is no number from 0 to kMaxPosition is not taken.
  Answer Reported(std::string_view player_info, std::uint32_t link_ups);
  // The server's answer to the restore: refused, the slot shows what the
  // server answers from now on, and has nothing to give again.
  void Restored(bool restored);
  // The slot keeps its copies while it gives its server the playlist again.
  bool Resuming() const noexcept { return step_ != Step::kNone; }
  // It waited kAnswersToWait answers of "unloaded" in vain (the last Reported
  // answered kStore for that): true once, then false.
  bool GaveUp() noexcept;

  const std::string& Playlist() const noexcept { return playlist_; }
  // Zero-based.
  std::int32_t Position() const noexcept { return position_; }
  // "playing", "paused" or "stopped".
  const std::string& Status() const noexcept { return status_; }

  // A record's position field as a position: none when it is no whole
  // number from 0 to kMaxPosition.
  static std::optional<std::int32_t> ReadPosition(std::string_view field) noexcept;

 private:
  enum class Step {
    kNone,
    kLoading,  // the restore went; the server's player is to play it
    kPlacing,  // the item and transport went; the server is to be there
  };

  std::string playlist_;  // empty: nothing to give again
  std::int32_t position_ = 0;
  std::string status_;
  std::uint32_t answered_link_ups_ = 0;
  Step step_ = Step::kNone;
  int waited_ = 0;
  bool gave_up_ = false;
};

}  // namespace kvo
