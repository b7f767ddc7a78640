#pragma once

// The one door of a slot: the slot table puts it in front of whatever the
// slot holds (the kind's own player, or its comeback or remote forwarder in
// front of that), so that every command given to the slot, from every road
// (devices, buttons, voice, the user script, the browser, the slot's
// comeback, the remote server's message processor), passes it, and passes
// it in the order given.
//
// A command given while the slot waits is held in the door, and goes on in
// its turn once the wait is over. The slot waits
// - for what a command before it started, as the player behind says
//   (Player::Waits: a load's read of a long list, its program's answer or
//   window, its server's answer to a load), until the player tells the door
//   it is over (SlotEntrance::WaitOver);
// - while a command runs (one that lets pending events run, among which
//   another command may come);
// - while a command held before it still waits in the door.
// A caller's own effects of a load (AfterLoad) wait in the same turn. What
// belongs to a load that loaded nothing (it plays, shuffles or names that
// playlist) is dropped with it, unnamed: it was never the player's to do.
// A load whose turn comes once a newer load was given (it was held, or its
// hook was asked, meanwhile) is not carried out: nothing of it reaches the
// player, one line names it, and what belongs to it goes with it.
// A load the player was given, and waits for still (its program starts
// with the list), is taken back when a newer load, sure to load, is given:
// the player can stop it before anything of it plays (Player::TakeBackLoad),
// one line names it, and what was held for it is dropped.
// What else the door drops it names in one line: the commands given for a
// read that a newer load replaced before it was read (a load given while the
// player reads a list it replaces goes on at once: Player::ReadALoadReplaces),
// and those held longer than the player carries them out
// (Player::WhyNotCarriedOut).
//
// A load whose check looked at the beginning of a long list only, finding
// no item that plays there (PlaylistFound::rest_to_check), waits in the
// door, with what is given after it, while the rest is checked apart from
// the host thread (RestOfListCheck); the check's end, handed to the host
// thread's loop, lets it go on, or refuses it in one line as its check says
// (nothing was loaded), and what was given for it is dropped with it. A
// load given meanwhile replaces it: one line names the load and the
// commands dropped. Without a loop (a player on its own) the rest is
// checked at once.
//
// Properties, the status members and what a remote slot's server answered
// pass the door at once. A command that runs at once throws what the player
// throws; one run in its turn has its failure logged ("<player> <member>").
// Host thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "players/forwarding_player.h"
#include "players/held_calls.h"
#include "players/player_services.h"
#include "players/playlist_read.h"
#include "players/slot_entrance.h"
#include "remote_protocol/members.h"

namespace kvo {

class RestOfListCheck;

class SlotDoor final : public ForwardingPlayer, private SlotEntrance {
 public:
  // The door in front of `player`, which tells it from now on.
  SlotDoor(std::shared_ptr<Player> player, const PlayerServices& services);
  // The player behind tells it no more.
  ~SlotDoor() override;
  SlotDoor(const SlotDoor&) = delete;
  SlotDoor& operator=(const SlotDoor&) = delete;

  // The player behind the door, and the same shared.
  Player& Front() const noexcept { return Behind(); }
  const std::shared_ptr<Player>& HeldFront() const noexcept { return HeldBehind(); }
  // Puts `player` behind the door in place of the one there (a comeback or
  // a forwarder put in front of the kind's player); the commands held go to
  // it in their turn.
  void PutFront(std::shared_ptr<Player> player);

  // Puts a call of the command `member` through the door, held as its row
  // of the member table says (HeldCalls::KindOf): `run` runs now, or in its
  // turn. For the callers of a member through other means than the member
  // itself (a slot put back where it was: BasicPlayer::LoadPlaylistAt).
  void Enter(const remote::Member& member, std::function<void()> run) override;
  // A command the remote members do not name (SetVolume, the jukebox's),
  // held as `kind`.
  void Enter(std::string_view member, HeldCalls::Kind kind, std::function<void()> run);
  // Whose turn a call takes: its own, after what was given before it
  // (kGiven), or that of the call that runs now, as its next step (kNext:
  // a load's shuffle and play, given by the load's own command): at once
  // while the player behind does not wait, else held before the calls
  // given meanwhile (those given while a hook ran), in the order given.
  enum class Turn : std::uint8_t {
    kGiven,
    kNext
  };
  // A command whose user-script hook is asked first: the hook and the
  // command pass the door as one call of `member`, held as `kind`, in
  // `turn`, so that what is given to the slot while the hook runs waits
  // for both. `action` runs when `hook` lets it. A load its hook refuses in
  // its turn loaded nothing: the commands of that load held after it are
  // dropped with it.
  void EnterHooked(std::string_view member, HeldCalls::Kind kind, std::function<bool()> hook,
                   std::function<void()> action, Turn turn = Turn::kGiven);

  // The load of the call that runs now, found (`found`): its rest checked
  // first, apart, when it is to be (a hooked load's own step).
  void LoadFoundInTurn(const PlaylistFound& found);

  // The slot holds what is given now: the door holds a call, or the slot
  // waits for one.
  bool Waits() const override { return Holding() || !held_.Empty(); }

  // Polls the player; once it no longer waits, what the door held goes on.
  Variant GetPlayerInfo() override;

  void Init() override;
  void LoadPlayer() override;
  void UnloadPlayer() override;
  void LoadPlaylist(const std::string& sPlaylistName) override;
  void LoadFoundPlaylist(const PlaylistFound& found) override;
  void SavePlaylist(const std::string& sFileName) override;
  void ClearPlaylist() override;
  // Answered by the player when run at once; empty when held.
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
  void ShufflePlaylist() override;
  void LoopPlaylist() override;
  void PlayerMuteToggle() override;
  void VolumeUp() override;
  void VolumeDown() override;
  void SetVolume(std::int16_t VolumeLevel) override;

  void ExplodeAlbum() override;
  void CondenseAlbum() override;
  void PreviewPlaylist() override;
  void AlternateChanger() override;
  void OptimizeChanger() override;
  void AwakenPlayer() override;
  void SleepPlayer() override;
  void PlayerMode() override;

  void SetSpeaker() override;
  void SetSpeaker1() override;
  void SetSpeaker2() override;
  void Custom1() override;
  void Custom2() override;

  void Search(const std::string& sQuery) override;

  void SendXap(const std::string& message_class, const std::string& section, const std::string& body) override;
  void QueryCurrentInfo(bool quick) override;
  void QueryNextTrack(const std::string& index) override;
  void SlimClient() override;

  // Held with the load given before it, as its effect (kAfterLoad); also
  // the players' own steps after a load (SlotEntrance).
  void AfterLoad(std::function<void()> then) override;

 private:
  // The slot waits for what runs, the check of a load's list, or what the
  // player behind waits for.
  bool Holding() const;
  // The check of a load's list runs, or its outcome waits to be taken.
  bool Checking() const;
  // A load found: its rest checked first, when it is to be.
  void LoadFound(const PlaylistFound& found);
  // The check of a load's list has ended (told from a handler of the
  // loop's, never inside the command that started it): the load goes on, or
  // is refused, and what waited for it goes on; inside a call of the slot
  // that let events run, it is told again once that call has ended.
  void TakeCheck();
  // A load given while a load's list is checked replaces it: the check
  // stops, and one line names that load and the commands held for it.
  // True then.
  bool ReplacedCheck(std::string_view playlist);
  // A load that loads nothing: one line says why (`why`, its check's words).
  void RefuseLoad(const std::string& why);
  // A call of `member` (its row's kind) answering `call`'s value when it
  // runs at once; empty when it is held.
  Variant Answered(const remote::Member& member, std::function<Variant()> call);
  // A load given, `newer`, while the player waits for what the load before
  // it started, takes that one back where the player can
  // (Player::LoadToTakeBack): nothing of it plays, and one line names it
  // and the commands held for it, dropped.
  void TakeBackForNewer(const PlaylistFound& newer);
  // A load given while the player reads a list the load replaces: the calls
  // held for that read are dropped, named in one line; true then.
  bool ReplacedRead(std::string_view playlist);
  // Counts a load given now: its number among the loads given.
  std::uint64_t LoadGiven() noexcept { return ++loads_given_; }
  // The load numbered `given` (of `playlist`, when known) comes to its turn
  // after a newer one was given: it loaded nothing, says so in one line;
  // true then.
  bool Replaced(std::uint64_t given, std::string_view playlist);
  // Runs the calls held, in their order, while the slot does not wait.
  void Release();
  void Hold(std::string_view member, HeldCalls::Kind kind, std::function<void()> run, Turn turn = Turn::kGiven);

  // SlotEntrance.
  void WaitOver() override { Release(); }
  void LoadEnded(bool loaded) override { held_.LoadEnded(loaded); }

  PlayerServices services_;
  HeldCalls held_;
  // Made at the first load whose rest is to be checked, where the loop is.
  std::unique_ptr<RestOfListCheck> check_;
  // Calls that run now (one, and those a call lets run inside it).
  int running_ = 0;
  // Where the next step of the call that runs now is held (Turn::kNext):
  // how many steps it holds before it.
  std::size_t next_steps_ = 0;
  // The loads given through the door's own load members so far (LoadGiven).
  std::uint64_t loads_given_ = 0;
};

}  // namespace kvo
