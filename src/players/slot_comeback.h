#pragma once

// The player of a local slot: the plug-in's slot set-up puts it in front of
// the kind's own player (every kind with a set-up; a remote slot has its
// forwarder instead). It notes what the slot is given (the playlist loaded,
// and what each command tells it as its row of the member table says,
// remote::Member::kept) and what each poll answers, in a SlotResume counting the
// program's run as its one connection, and keeps it in the house's record
// (PlayerServices::kept_slots); it keeps the item where the kind says its
// program was last when no poll showed it there (SlotKeeper). Everything
// else runs on the kind's player unchanged.
//
// The slot's player in the program's next run recalls the entry, and its
// first poll brings the slot back once, so that nothing is heard that the
// slot was not playing:
// - the kind's program played on (a Winamp kvohost did not end, a browser's
//   page): the kind takes the playlist's name (and its tracks) without
//   loading, and one line says the slot is back at the item and in the
//   state the program reports;
// - it holds nothing: the kind loads the playlist again and puts it at its
//   item in its state as it loads it (BasicPlayer::LoadPlaylistAt), and one
//   line says the slot is back there; a kept item past the playlist's end
//   puts it at the start, and the line says so. The items of a long
//   playlist are counted by a background job, apart from the host thread:
//   the slot waits meanwhile (Waits), its door holding the load and what is
//   given after it, and the poll after the count ended lets them go on;
// - the playlist is gone, or the load fails (its program missing): one line
//   says why, the entry is dropped, the slot holds nothing loaded and no
//   playlist device names its player;
// - the program is not there within SlotResume::kAnswersToWait polls:
//   one line says so.
// A kind whose poll says nothing until its program reports (a jukebox that
// links up) is waited for as long as its program may still say
// (BasicPlayer::MayStillSay), at most as many polls. A kind whose player
// says what it plays only when asked (a SliMP3's gateway) is asked
// (LoadPlayer) at the first poll and at each poll while the slot is brought
// back.
// A slot the user script plays (a custom player) reports nothing: what its
// hooks were given is what it plays, and its first poll gives the hooks the
// playlist, the steps to its item and its state again, with one line.
// Play given to a slot that holds nothing (nothing loaded, nothing to give
// again, or a comeback that could not be done) is refused with one line.
// Host thread only.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "players/basic_player.h"
#include "players/forwarding_player.h"
#include "players/player_services.h"
#include "players/playlist_read.h"
#include "players/refused_commands.h"
#include "players/slot_resume.h"
#include "remote_protocol/members.h"

namespace kvo {

class BackgroundJobs;
class PlaylistFile;

class SlotComeback final : public ForwardingPlayer, private SlotKeeper {
 public:
  // Takes the kind's player of a set-up local slot and recalls its entry;
  // `listener` is told when the slot is left holding no playlist.
  SlotComeback(std::shared_ptr<BasicPlayer> player, const PlayerServices& services, PlayerListener& listener);
  // Takes itself back as the kind's keeper; stops a count that runs, and
  // waits for it.
  ~SlotComeback() override;
  SlotComeback(const SlotComeback&) = delete;
  SlotComeback& operator=(const SlotComeback&) = delete;

  // Polls the kind's player, notes its answer, and brings the slot back
  // (its load passes the slot's door).
  Variant GetPlayerInfo() override;
  void SetEntrance(SlotEntrance* entrance) override;
  // The items of the recalled playlist are counted, or the kind waits.
  bool Waits() const override { return !counting_.empty() || Own().Waits(); }

  void UnloadPlayer() override;
  void LoadPlaylist(const std::string& sPlaylistName) override;
  void LoadFoundPlaylist(const PlaylistFound& found) override;
  void ClearPlaylist() override;
  Variant PlaylistAddTop(const std::string& filename) override;
  Variant PlaylistAddBottom(const std::string& filename) override;
  Variant PlaylistAddNext(const std::string& filename) override;
  void PlayPlaylist() override;
  void PlayPlaylistItem(std::int16_t iPlaylistIndex) override;
  void PlayPlayer() override;
  void PausePlayer() override;
  void StopPlayer() override;
  void NextTrack() override;
  void PrevTrack() override;

  void Search(const std::string& sQuery) override;

 private:
  // The slot's one connection: the program's run.
  static constexpr std::uint32_t kThisRun = 1;

  // Notes what a call of `member` told the slot (its row's `kept`; `item`
  // for one that plays an item), and keeps it.
  void Note(const remote::Member& member, std::int16_t item = 0);
  void Keep();
  // The kind's program was last at `position` where no poll showed it: the
  // slot keeps that item.
  void WasAt(std::int32_t position) override;
  void Log(const std::string& text);
  // The slot was given the playlist: it notes it and keeps it.
  void Loaded(const std::string& sPlaylistName);
  // The first poll after the slot recalled an entry found the program
  // loaded: the kind takes the playlist's name (and its tracks), one line
  // says the slot is back.
  void PlaysOn();
  // The kind holds nothing, but may only not know what its program plays
  // on (a page that plays on from its own list): given the playlist's name
  // and tracks, its next poll shows it loaded; true then, with one line.
  bool PlaysOnUnknown();
  // The recalled playlist as a load finds it: its name and file (no file
  // when this computer cannot look into its folder: the kind's load finds
  // it), or why it cannot be loaded again (its file gone or holding nothing
  // to play, the kind's program missing).
  // The check looks at about `checked_here` bytes of it at most: the rest
  // of a long one none of whose first items plays is left to check
  // (PlaylistFound::rest_to_check).
  struct Loadable {
    PlaylistFound found;
    std::optional<std::string> why;
  };
  Loadable FindRecalled(std::size_t checked_here = std::numeric_limits<std::size_t>::max()) const;
  // Counts the items of the recalled playlist `found` (no file: not
  // counted), and checks the rest of its items first when it is to be: a
  // short one here, a long one by a background job, which the slot waits
  // for (Waits) until its count is taken (TakeCount: at the job's end,
  // handed to the host's loop, or at a poll); a list none of whose items
  // plays is not loaded again (count_failed_ says why).
  void Count(PlaylistFound found);
  void TakeCount();
  // A count's job has ended (posted): the door goes on with the load.
  void CountEnded();
  // Loads the recalled playlist again at its item (at the start when the
  // item lies past the count) in `status`, in its turn at the slot's door:
  // the file `found` as counted, its text read once for both.
  void LoadAgain(const PlaylistFound& found, std::int16_t item, const std::string& status);
  // One line says why; the slot has nothing to give again, holds nothing
  // loaded, and no playlist device names its player.
  void NotLoadedAgain(const std::string& why);
  // Loads the recalled playlist again in place, or says in one line why it cannot.
  void Restore();
  // Gives the user script's hooks the recalled playlist, item and state again.
  void GiveAgainToScript();
  // The line of a slot back at its item in its state; `how` follows it.
  void LogBack(const std::string& how = {});
  // The note of a kept item that lay past the playlist's end; empty for none.
  std::string PastEndNote() const;
  // The slot holds nothing: Play is refused aloud (true).
  bool RefusesPlay(std::string_view member);

  PlayerServices services_;
  PlayerListener& listener_;
  // The user script plays the slot: no poll reports it.
  bool scripted_;
  // Its player says what it plays only when asked.
  bool asks_;
  SlotResume resume_;
  bool recalled_ = false;
  // The first poll that says what the program plays came.
  bool polled_ = false;
  // The polls before it that said nothing.
  int unsaid_ = 0;
  // The status word of the last poll.
  std::string status_;
  // The kept item lay past the playlist's end: the slot came back at its start.
  std::optional<std::int16_t> past_end_;
  // Its comeback could not be done, and it was given nothing since.
  bool not_loaded_again_ = false;
  // The count of the recalled playlist's items: its job's key while it
  // runs; the items counted (none: not counted), or why they could not be.
  std::unique_ptr<BackgroundJobs> counts_;
  // The way back from a count's job, through the host's loop: none once
  // the comeback is gone.
  struct Link {
    SlotComeback* comeback = nullptr;
  };
  std::shared_ptr<Link> link_ = std::make_shared<Link>(Link{this});
  std::string counting_;
  std::uint64_t counts_started_ = 0;
  std::optional<std::size_t> items_;
  std::optional<std::string> count_failed_;
  RefusedCommands refused_;
  SlotEntrance* entrance_ = nullptr;  // the slot's door
};

}  // namespace kvo
