#pragma once

// What a slot was told to play, for a kind whose playing lives in its
// player's program: the playlist it was given, and the position and transport
// its program last answered or its commands asked for since. A remote slot's
// forwarder keeps it for its server's program (a media player's control, a
// Winamp the server started); a local slot's comeback (SlotComeback) keeps it
// for the slot's own program, counting the program's run as its one
// connection. The rest of this note speaks of a remote slot. When the first
// answer after its connection came up again says the server holds nothing (it
// restarted, its player with it) although it played the slot's playlist
// before, the slot gives it again, as a restore the server refuses when
// another client gave the slot something since it came back. Once the server
// plays it (its player's program started), the slot puts it at the item and in
// the transport state it had; until then the slot keeps showing its copies.
// What it was told can be kept beyond the program's run (Kept, KeptSlots): a
// restarted program gives it again as the running one would. Host thread only.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "players/player.h"  // for PlayerType
#include "remote_protocol/members.h"

namespace kvo {

class SlotResume {
 public:
  // `first`: the position the player-info record gives the first item (a
  // Winamp's and a media player's count from 0, a jukebox's pointer from 1).
  explicit SlotResume(std::int32_t first = 0) noexcept : first_(first), position_(first) {}

  // The answers awaited at each step of a resume (the server plays the
  // playlist again, then is at its item) before the slot shows what the
  // server answers.
  static constexpr int kAnswersToWait = 10;
  // The most items a playlist has (an item is a 16-bit number).
  static constexpr std::int32_t kMaxItems = 32767;
  // A state a slot is kept in and comes back in: "playing", "paused" or
  // "stopped" (not one on the way to another, as "Transitioning").
  static bool IsSteadyStatus(std::string_view status) noexcept;

  // ---- What the slot was told.
  // A playlist (its file name) was loaded: its first item plays.
  void Loaded(std::string playlist);
  // A playlist was loaded into a player that plays what it is given at once
  // (a local slot's program, on its one connection `link_ups`): it is kept
  // from now on, before the player first answers.
  void LoadedOn(std::string playlist, std::uint32_t link_ups);
  // Unloaded, emptied or edited: nothing the slot could give again.
  void Forget();
  // What the slot was told by a call of `member`, as its row says
  // (remote::Member::kept); `item` is the one-based item of a member that
  // plays one. A load is noted by its front player once it is done (Loaded,
  // LoadedOn). False for a member that tells nothing here.
  bool Given(const remote::Member& member, std::int16_t item = 0);

  // ---- What the server answers.
  enum class Answer {
    kStore,    // the record stands: the slot stores it
    kKeep,     // the slot keeps its copies: its server is being given its playlist again
    kRestore,  // give the server the playlist again (Playlist), keeping the copies
    kPlace,    // the server plays it again: put it at Position() in Status(), keeping the copies
  };
  // A player-info record the server answered; `link_ups` is the count of
  // the connection's coming up (RemoteLink::LinkUps) when it arrived. A
  // position that is no number of a playlist's range (kMaxItems items) is
  // not taken.
  Answer Reported(std::string_view player_info, std::uint32_t link_ups);
  // The server's answer to the restore: refused, the slot shows what the
  // server answers from now on, and has nothing to give again.
  void Restored(bool restored);
  // The restore was given with the item and the state (a local slot's
  // player put it in place as it loaded it): the answers are awaited to
  // show it there, and nothing more is placed.
  void RestoredInPlace();
  // The slot is to be at item `one_based` (a kept item past the playlist's
  // end puts it at the start); its state stays.
  void MovedTo(std::int16_t one_based);
  // The slot's player was last at `position` (as the player-info record
  // gives it) where no answer showed it there; its state stays. A position
  // outside the playlist's range is not taken.
  void WasAt(std::int32_t position);
  // The slot keeps its copies while it gives its server the playlist again.
  bool Resuming() const noexcept { return step_ != Step::kNone; }
  // Whether it waited kAnswersToWait answers of "unloaded" in vain (the last
  // Reported answered kStore for that); taking it clears it: true once, then
  // false.
  bool TakeGaveUp() noexcept;
  // Whether the server is back at the item, in the state, the slot had (the
  // last Reported ended a resume); taking it clears it: true once, then false.
  bool TakeBack() noexcept;

  // The line of a slot back at its item in its state: "back at item N of
  // <playlist>, <state>".
  std::string BackLine() const;

  // ---- Kept beyond this object.
  // The connection count of a playlist played in an earlier run of the program.
  static constexpr std::uint32_t kEarlierRun = std::numeric_limits<std::uint32_t>::max();
  // What the slot was given, once its server played it: the playlist, the
  // position and status the server was last at or told, and the connection
  // (its link-ups) on which it played it.
  struct Kept {
    std::string playlist;
    std::int32_t position = 0;
    std::string status;
    std::uint32_t played_on = kEarlierRun;
    // Where in its item the slot's player was (seconds), kept for a player
    // that knows it (a browser's page; KeptSlots::KeepPlace); 0: its
    // start, or not known.
    double place = 0;
    bool operator==(const Kept&) const = default;
  };
  // Nothing while there is nothing to give again, or the server has not
  // played it yet.
  std::optional<Kept> ToKeep() const;
  // Takes what an earlier object of the slot kept (in this run of the
  // program, or in an earlier one); a position outside the playlist's
  // range, or a status other than "playing", "paused" or "stopped", takes
  // nothing.
  void Recall(const Kept& kept);

  const std::string& Playlist() const noexcept { return playlist_; }
  // As the player-info record gives it.
  std::int32_t Position() const noexcept { return position_; }
  // One-based.
  std::int16_t Item() const noexcept { return static_cast<std::int16_t>(position_ - first_ + 1); }
  // "playing", "paused" or "stopped".
  const std::string& Status() const noexcept { return status_; }

 private:
  // Item `one_based` of the playlist plays.
  void PlayedItem(std::int16_t one_based);
  void Played();
  void Paused();
  void Stopped();
  // The next (+1) or the previous (-1) item, within the playlist's range.
  void Stepped(int by);

  // A record's position field as a position: none when it is no whole
  // number of the playlist's range.
  std::optional<std::int32_t> ReadPosition(std::string_view field) const noexcept;

  enum class Step {
    kNone,
    kLoading,  // the restore went; the server's player is to play it
    kPlacing,  // the item and transport went; the server is to be there
  };

  std::int32_t first_;
  std::string playlist_;  // empty: nothing to give again
  std::int32_t position_;
  std::string status_;
  std::uint32_t answered_link_ups_ = 0;
  // The connection (its link-ups) on which the server last answered that it
  // plays the playlist; 0: not since it was given.
  std::uint32_t played_on_ = 0;
  Step step_ = Step::kNone;
  int waited_ = 0;
  bool gave_up_ = false;
  bool back_ = false;
};

// Whose a slot's kept entry is: the kind of the slot's player and its player
// program. An entry is given again only to a player of the same kind and
// program.
struct KeptOwner {
  PlayerType kind = PlayerType::Winamp;
  std::string program;
  bool operator==(const KeptOwner&) const = default;
};

// The keeper of what a local slot plays (its comeback, in front of the
// kind's player), as the kind tells it. Host thread only.
class SlotKeeper {
 public:
  virtual ~SlotKeeper() = default;
  // The kind's program was last at item `position` (as the player-info
  // record gives it) of the slot's playlist where no poll showed it there: a
  // browser's page whose word as it went names an item that its last report,
  // cut off by its navigation, did not. The slot keeps that item, in the
  // state it is in.
  virtual void WasAt(std::int32_t position) = 0;
};

// What each slot of a program was given, local or remote, kept by the program
// beyond the slot's objects and its own runs. Host thread only.
class KeptSlots {
 public:
  virtual ~KeptSlots() = default;
  // What was kept for the slot while its player was `owner`'s; nothing for
  // another kind or program.
  virtual std::optional<SlotResume::Kept> Recall(std::int16_t slot, const KeptOwner& owner) = 0;
  // Keeps what the slot was given (nothing: there is nothing to give again).
  // The place kept with the entry stays while its playlist and position do.
  virtual void Keep(std::int16_t slot, const KeptOwner& owner, const std::optional<SlotResume::Kept>& kept) = 0;
  // Keeps where in the item at `position` the slot's player is (seconds),
  // with the slot's entry while that is its position.
  virtual void KeepPlace(std::int16_t /*slot*/, std::int32_t /*position*/, double /*seconds*/) {}
};

}  // namespace kvo
