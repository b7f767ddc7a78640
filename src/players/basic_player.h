#pragma once

// The common body of the player kinds: the ten properties kept as plain
// stored values, and every other member of the set that all kinds have
// answering empty and doing nothing. A kind overrides what its driver does,
// and the members that only some kinds have (the status setters,
// SetVolume, the jukebox commands) where it has them; those it does not
// override stay absent (they throw kErrNoSuchMember, see player.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "players/player.h"
#include "players/refused_commands.h"
#include "players/slot_entrance.h"

namespace kvo {

class PlayerLog;
class SlotKeeper;

class BasicPlayer : public Player {
 public:
  std::string ID() const override;
  bool Available() const override { return available_; }
  void SetAvailable(bool value) override { available_ = value; }
  std::string Name() const override { return name_; }
  void SetName(std::string value) override { name_ = std::move(value); }
  std::string Icon() const override { return icon_; }
  void SetIcon(std::string value) override { icon_ = std::move(value); }
  std::int32_t Handle() const override { return handle_; }
  void SetHandle(std::int32_t value) override { handle_ = value; }
  std::int16_t index() const override { return index_; }
  void SetIndex(std::int16_t value) override { index_ = value; }
  std::int16_t StopCount() const override { return stop_count_; }
  void SetStopCount(std::int16_t value) override { stop_count_ = value; }
  std::string PlaylistType() const override { return playlist_type_; }
  void SetPlaylistType(std::string value) override { playlist_type_ = std::move(value); }
  // Empty text unless the kind answers a position.
  std::string PlaylistIndex() const override { return {}; }
  std::string ExecutableFile() const override { return executable_file_; }
  void SetExecutableFile(std::string value) override { executable_file_ = std::move(value); }

  Variant GetPlayerInfo() override { return {}; }
  std::string GetPlayerStatus() override { return {}; }
  PlaylistStatus GetPlaylistStatus() override { return {}; }
  Variant GetCurrentStatus() override { return {}; }
  std::string GetCurrentVolume() override { return {}; }

  void Init() override {}
  void LoadPlayer() override {}
  void UnloadPlayer() override {}
  void LoadPlaylist(const std::string&) override {}
  void SavePlaylist(const std::string&) override {}
  void ClearPlaylist() override {}
  Variant PlaylistAddTop(const std::string&) override { return {}; }
  Variant PlaylistAddBottom(const std::string&) override { return {}; }
  Variant PlaylistAddNext(const std::string&) override { return {}; }
  void PlayPlaylist() override {}
  void PlayPlaylistItem(std::int16_t) override {}
  void PlayPlayer() override {}
  void PausePlayer() override {}
  void StopPlayer() override {}
  void NextTrack() override {}
  void PrevTrack() override {}
  void ShufflePlaylist() override {}
  void LoopPlaylist() override {}
  void PlayerMuteToggle() override {}
  void VolumeUp() override {}
  void VolumeDown() override {}
  void SetSpeaker() override {}
  void SetSpeaker1() override {}
  void SetSpeaker2() override {}
  void Custom1() override {}
  void Custom2() override {}
  void Search(const std::string&) override {}

  // The one refusal of every kind, which each member a kind performs asks
  // first: while the kind's program is gone (ProgramGone), a member that
  // needs it by the member table (ProgramNeedOf: a command, or a load of a
  // kind that cannot start its program), and while its program cannot start
  // (ProgramCannotStart) every such member, is refused with one log line
  // ("<player>: <member> refused: <why>", counted when repeated) and answers
  // true. A remote slot's player refuses nothing: its server does.
  bool Refuses(std::string_view member) final;
  BasicPlayer* Kind() noexcept final { return this; }
  // Why the kind's program cannot be started for a load ("its program
  // /x/winamp does not exist", MissingProgramFile); nullopt when it is
  // there, or the kind starts none.
  std::optional<std::string> MissingProgram(const std::string& local_computer) const;

  // The slot's forwarder sent a playlist load to the remote server, or a
  // local slot's program ran on with the playlist the slot was given: a kind
  // that shows the name of the playlist it plays keeps it (and a local one
  // the tracks it reads from the file).
  virtual void RemotePlaylistLoaded(const std::string& /*sPlaylistName*/) {}
  // Loads the playlist and puts it at item `item` (from 1) in `status`
  // ("playing", "paused" or "stopped"), as a slot comes back: nothing is
  // heard that `status` does not play. This body is for a kind whose load
  // plays: once the load is done (AfterLoad) it plays the item and pauses or
  // stops it at once, in the same call, before anything is heard. A kind
  // that can load without playing overrides it. The playlist is `found`'s
  // file, as read for the caller (its text is not read again), or, without
  // one, found by the load. Throws what LoadPlaylist throws.
  virtual void LoadPlaylistAt(const PlaylistFound& found, std::int16_t item, std::string_view status);
  // Its program may still say what it plays while its poll says nothing
  // yet: true unless the kind knows its program does not run and will say
  // nothing until a load starts it (a jukebox whose program is not running).
  virtual bool MayStillSay() { return true; }

  // The slot's server could not load its playlist again after it restarted:
  // a kind that keeps the server's records or the playlist's name forgets
  // them, so that the slot shows no track and no playlist.
  virtual void RemotePlaylistGone() {}

  PlayerType Type() const noexcept { return type_; }

  // Once the load given last is done, in its turn at the slot's door (its
  // own steps after a load, as LoadPlaylistAt's); at once without a door.
  void AfterLoad(std::function<void()> then) override;
  void SetEntrance(SlotEntrance* entrance) override { entrance_ = entrance; }
  // Puts `run`, a call of the command `member` given by other means than the
  // member itself (a slot put back where it was: LoadPlaylistAt), through
  // the slot's door in its turn; at once without a door.
  void Enter(const remote::Member& member, std::function<void()> run) {
    if (entrance_ == nullptr) return run();
    entrance_->Enter(member, std::move(run));
  }

  // The player the slot holds for this one: the remote forwarder of a remote
  // slot, else this player. A member that calls another member of its player
  // calls it through Self(), so a remote slot forwards that call too.
  Player& Self() noexcept { return *self_; }
  // The slot is remote: a forwarder stands in front of this player.
  bool IsRemote() const noexcept { return self_ != this; }
  void SetSelf(Player& self) noexcept { self_ = &self; }
  // The keeper of what the slot plays in front of this player (a local
  // slot's comeback), which sets itself and takes itself back as it goes;
  // none without one.
  void SetKeeper(SlotKeeper* keeper) noexcept { keeper_ = keeper; }

 protected:
  // The kind's type code and its initial playlist type and handle; the log
  // of its refusals, for a kind with a program of its own.
  BasicPlayer(PlayerType type, std::string playlist_type, std::int32_t handle = 0, PlayerLog* refusal_log = nullptr)
      : type_(type), playlist_type_(std::move(playlist_type)), handle_(handle), refusal_log_(refusal_log) {}

  // Why the kind's program is gone ("Winamp is not running"); nullopt while
  // it runs, and for a kind without a program of its own.
  virtual std::optional<std::string> ProgramGone() { return std::nullopt; }
  // The kind starts its program to load a playlist (Winamp, the jukebox).
  virtual bool StartsItsProgram() const { return false; }
  // Why the kind's program, which does not run, cannot be started ("its
  // program <path> does not exist"): every member that needs it is refused,
  // loads too. Nullopt while it runs or could start.
  virtual std::optional<std::string> ProgramCannotStart() { return std::nullopt; }
  // "its program <path> does not exist" when the program file `executable`
  // (as this computer opens it) is not there; nullopt when it is, or when no
  // program is set.
  static std::optional<std::string> MissingProgramFile(const std::string& executable, const std::string& local_computer);

  // Tell the slot's door (nothing without one) that what the kind waited
  // for (Waits) is over, and how the load given last ended.
  void WaitOver() {
    if (entrance_ != nullptr) entrance_->WaitOver();
  }
  void LoadEnded(bool loaded) {
    if (entrance_ != nullptr) entrance_->LoadEnded(loaded);
  }
  // The slot's keeper (nothing without one): the kind's program was last at
  // `position` where no poll showed it (SlotKeeper::WasAt).
  void WasAt(std::int32_t position);

 private:
  PlayerType type_;
  Player* self_ = this;
  bool available_ = false;
  std::string name_;
  std::string icon_;
  std::string playlist_type_;
  std::int32_t handle_;
  std::int16_t index_ = 0;
  std::int16_t stop_count_ = 0;
  std::string executable_file_;
  PlayerLog* refusal_log_;
  RefusedCommands refused_;
  SlotEntrance* entrance_ = nullptr;
  SlotKeeper* keeper_ = nullptr;
};

// Adds the eight jukebox commands, present and empty, to a kind that has them
// (every kind but Winamp); a kind that performs them overrides them.
template <class Base>
class WithJukeboxCommands : public Base {
 public:
  using Base::Base;
  void ExplodeAlbum() override {}
  void CondenseAlbum() override {}
  void PreviewPlaylist() override {}
  void AlternateChanger() override {}
  void OptimizeChanger() override {}
  void AwakenPlayer() override {}
  void SleepPlayer() override {}
  void PlayerMode() override {}
};

}  // namespace kvo
