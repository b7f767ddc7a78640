/*
 * Implements the Player interface by handing calls to one shared pointer, so that front players
 * can be stacked: a call passes from layer to layer until one answers it itself. A derived class
 * gives the player behind at construction, may exchange it later with PutBehind, and overrides
 * just the members whose course it changes. Calls that the player behind makes on itself do not
 * come back through the front. The pointer is not checked, so a player must stand behind before a
 * member is called.
 */
#pragma once

// A player put in front of another by the slot table: a local slot's
// comeback or a remote slot's forwarder in front of the kind's own player,
// and the slot's door in front of whatever the slot holds. Every member runs
// on the player behind unless the front player overrides it. A member added
// to Player is forwarded here once, so no front player can drop it on the
// way. Host thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "players/basic_player.h"

namespace kvo {

class ForwardingPlayer : public Player {
 public:
  // A copy would be a second front sharing the same player. Declaring these two also keeps the
  // compiler from generating moves, which would leave a front with nothing behind it.
  ForwardingPlayer(const ForwardingPlayer&) = delete;
  ForwardingPlayer& operator=(const ForwardingPlayer&) = delete;

  // The question travels down the stack: with a door before a forwarder before the kind's own
  // player, two fronts pass it on and the third object answers. Own dereferences the answer, so it
  // may be used only where that answer is not null.
  BasicPlayer* Kind() noexcept override { return player_->Kind(); }

  std::string ID() const override { return player_->ID(); }
  bool Available() const override { return player_->Available(); }
  void SetAvailable(bool value) override { player_->SetAvailable(value); }
  std::string Name() const override { return player_->Name(); }
  // Text taken by value is moved on at each layer, so stacking fronts adds no copies of it.
  void SetName(std::string value) override { player_->SetName(std::move(value)); }
  std::string Icon() const override { return player_->Icon(); }
  void SetIcon(std::string value) override { player_->SetIcon(std::move(value)); }
  std::int32_t Handle() const override { return player_->Handle(); }
  void SetHandle(std::int32_t value) override { player_->SetHandle(value); }
  std::int16_t index() const override { return player_->index(); }
  void SetIndex(std::int16_t value) override { player_->SetIndex(value); }
  std::int16_t StopCount() const override { return player_->StopCount(); }
  void SetStopCount(std::int16_t value) override { player_->SetStopCount(value); }
  std::string PlaylistType() const override { return player_->PlaylistType(); }
  void SetPlaylistType(std::string value) override { player_->SetPlaylistType(std::move(value)); }
  std::string PlaylistIndex() const override { return player_->PlaylistIndex(); }
  std::string ExecutableFile() const override { return player_->ExecutableFile(); }
  void SetExecutableFile(std::string value) override { player_->SetExecutableFile(std::move(value)); }

  Variant GetPlayerInfo() override { return player_->GetPlayerInfo(); }
  std::string GetPlayerStatus() override { return player_->GetPlayerStatus(); }
  PlaylistStatus GetPlaylistStatus() override { return player_->GetPlaylistStatus(); }
  Variant GetCurrentStatus() override { return player_->GetCurrentStatus(); }
  std::string GetCurrentVolume() override { return player_->GetCurrentVolume(); }
  // The five status setters have throwing defaults in Player. Without these forwards a front would
  // throw even where the player behind has the member; with them, a kind that lacks it throws from
  // behind and the error passes through here unchanged.
  void SetPlayerInfo(const std::string& sText) override { player_->SetPlayerInfo(sText); }
  void SetPlayerStatus(const std::string& sText) override { player_->SetPlayerStatus(sText); }
  void SetPlaylistStatus(const std::string& sText) override { player_->SetPlaylistStatus(sText); }
  void SetCurrentStatus(const std::string& sText) override { player_->SetCurrentStatus(sText); }
  void SetCurrentVolume(const std::string& sText) override { player_->SetCurrentVolume(sText); }

  void Init() override { player_->Init(); }
  void LoadPlayer() override { player_->LoadPlayer(); }
  void UnloadPlayer() override { player_->UnloadPlayer(); }
  // Player's default answers false, so leaving this out would hide a refusal and let the caller's
  // other effects go ahead.
  bool Refuses(std::string_view member) override { return player_->Refuses(member); }
  void LoadPlaylist(const std::string& sPlaylistName) override { player_->LoadPlaylist(sPlaylistName); }
  // This goes straight to the same member behind. Player's default would call LoadPlaylist with
  // the bare file name and lose the file already opened. A front that overrides LoadPlaylist alone
  // therefore does not see loads given this way.
  void LoadFoundPlaylist(const PlaylistFound& found) override { player_->LoadFoundPlaylist(found); }
  void SavePlaylist(const std::string& sFileName) override { player_->SavePlaylist(sFileName); }
  void ClearPlaylist() override { player_->ClearPlaylist(); }
  Variant PlaylistAddTop(const std::string& filename) override { return player_->PlaylistAddTop(filename); }
  Variant PlaylistAddBottom(const std::string& filename) override { return player_->PlaylistAddBottom(filename); }
  Variant PlaylistAddNext(const std::string& filename) override { return player_->PlaylistAddNext(filename); }
  void PlayPlaylist() override { player_->PlayPlaylist(); }
  void PlayPlaylistItem(std::int16_t iPlaylistIndex) override { player_->PlayPlaylistItem(iPlaylistIndex); }
  void PlayPlayer() override { player_->PlayPlayer(); }
  void PausePlayer() override { player_->PausePlayer(); }
  void StopPlayer() override { player_->StopPlayer(); }
  void NextTrack() override { player_->NextTrack(); }
  void PrevTrack() override { player_->PrevTrack(); }
  void ShufflePlaylist() override { player_->ShufflePlaylist(); }
  void LoopPlaylist() override { player_->LoopPlaylist(); }
  void PlayerMuteToggle() override { player_->PlayerMuteToggle(); }
  void VolumeUp() override { player_->VolumeUp(); }
  void VolumeDown() override { player_->VolumeDown(); }
  void SetVolume(std::int16_t VolumeLevel) override { player_->SetVolume(VolumeLevel); }

  // Like the status setters, the jukebox commands throw by default, so each needs its forward for
  // a kind that has it to be reached.
  void ExplodeAlbum() override { player_->ExplodeAlbum(); }
  void CondenseAlbum() override { player_->CondenseAlbum(); }
  void PreviewPlaylist() override { player_->PreviewPlaylist(); }
  void AlternateChanger() override { player_->AlternateChanger(); }
  void OptimizeChanger() override { player_->OptimizeChanger(); }
  void AwakenPlayer() override { player_->AwakenPlayer(); }
  void SleepPlayer() override { player_->SleepPlayer(); }
  void PlayerMode() override { player_->PlayerMode(); }

  void SetSpeaker() override { player_->SetSpeaker(); }
  void SetSpeaker1() override { player_->SetSpeaker1(); }
  void SetSpeaker2() override { player_->SetSpeaker2(); }
  void Custom1() override { player_->Custom1(); }
  void Custom2() override { player_->Custom2(); }

  void Search(const std::string& sQuery) override { player_->Search(sQuery); }

  void SendXap(const std::string& message_class, const std::string& section, const std::string& body) override {
    player_->SendXap(message_class, section, body);
  }
  void QueryCurrentInfo(bool quick) override { player_->QueryCurrentInfo(quick); }
  void QueryNextTrack(const std::string& index) override { player_->QueryNextTrack(index); }
  void SlimClient() override { player_->SlimClient(); }

  // The defaults of this and RestoreAnswered ignore the answer, so a missing forward would lose it
  // without an error.
  void LoadAnswered(const std::string& result) override { player_->LoadAnswered(result); }
  bool RestoreAnswered(const std::string& result) override { return player_->RestoreAnswered(result); }
  // The default runs `then` at once. Only the forward lets a player or door further back hold it
  // until the load is done.
  void AfterLoad(std::function<void()> then) override { player_->AfterLoad(std::move(then)); }

  // The default says that nothing is waited for; without the forward, a door in front would let
  // commands through while the player behind still waits.
  bool Waits() const override { return player_->Waits(); }
  void SetEntrance(SlotEntrance* entrance) override { player_->SetEntrance(entrance); }
  std::optional<std::string> ReadALoadReplaces() const override { return player_->ReadALoadReplaces(); }
  // LoadToTakeBack and TakeBackLoad must reach the same player, so the one behind must not be
  // exchanged between the two calls.
  std::optional<LoadTakenBack> LoadToTakeBack(const PlaylistFound& newer) override {
    return player_->LoadToTakeBack(newer);
  }
  void TakeBackLoad() override { player_->TakeBackLoad(); }
  std::optional<std::string> WhyNotCarriedOut(std::chrono::system_clock::time_point given) const override {
    return player_->WhyNotCarriedOut(given);
  }

 protected:
  // The caller's share is moved in, and a null pointer is accepted here without a check, to fail
  // only at the first forwarded call.
  explicit ForwardingPlayer(std::shared_ptr<Player> player) : player_(std::move(player)) {}
  // Being protected, it stops a delete through a ForwardingPlayer pointer; deletion through Player
  // works, as its destructor is public and virtual.
  ~ForwardingPlayer() override = default;

  // The player behind this one.
  Player& Behind() const noexcept { return *player_; }
  // The reference is to the member itself, so after PutBehind it shows the new player. Copy the
  // pointer to keep the old player alive across an exchange.
  const std::shared_ptr<Player>& HeldBehind() const noexcept { return player_; }
  // Only the pointer changes: an entrance set on the old player is not passed to the new one. If
  // this was the last share, the old player is destroyed here, and references from Behind or Own
  // dangle.
  void PutBehind(std::shared_ptr<Player> player) noexcept { player_ = std::move(player); }
  // The kind's own player (of a front player made in front of one).
  BasicPlayer& Own() const noexcept { return *player_->Kind(); }

 private:
  std::shared_ptr<Player> player_;
};

}  // namespace kvo
