#include "players/remote_forwarder.h"

#include <algorithm>

#include "players/playlist_names.h"

namespace kvo {

static_assert(std::ranges::is_sorted(kForwardedMembers));

RemoteForwarder::RemoteForwarder(std::shared_ptr<BasicPlayer> player, const PlayerServices& services,
                                 std::span<const std::string_view> not_forwarded)
    : player_(std::move(player)), services_(services), not_forwarded_(not_forwarded) {
  player_->SetSelf(*this);
}

RemoteForwarder::~RemoteForwarder() { player_->SetSelf(*player_); }

bool RemoteForwarder::Forwards(std::string_view member) const noexcept {
  return std::ranges::find(not_forwarded_, member) == not_forwarded_.end();
}

bool RemoteForwarder::Send(std::string_view member) {
  if (!Forwards(member)) return false;
  services_.remote.RemoteCommand(index(), std::string(member));
  return true;
}

bool RemoteForwarder::SendWith(std::string_view member, const std::string& argument) {
  if (!Forwards(member)) return false;
  services_.remote.RemoteSend(index(), std::string(member) + services_.settings.gEOT + argument);
  return true;
}

void RemoteForwarder::LoadPlayer() {
  if (!Forwards("LoadPlayer")) return player_->LoadPlayer();
  services_.remote.RemoteConnect(index());
  Send("LoadPlayer");
}

void RemoteForwarder::LoadPlaylist(const std::string& sPlaylistName) {
  if (!Forwards("LoadPlaylist")) return player_->LoadPlaylist(sPlaylistName);
  if (!AcceptPlaylistName(*this, services_.log, "LoadPlaylist", sPlaylistName)) return;
  services_.remote.RemoteConnect(index());
  SendWith("LoadPlaylist", sPlaylistName);
}

void RemoteForwarder::SavePlaylist(const std::string& sFileName) {
  if (!Forwards("SavePlaylist")) return player_->SavePlaylist(sFileName);
  if (!AcceptPlaylistName(*this, services_.log, "SavePlaylist", sFileName)) return;
  SendWith("SavePlaylist", sFileName);
}

void RemoteForwarder::UnloadPlayer() {
  if (!Send("UnloadPlayer")) player_->UnloadPlayer();
}
void RemoteForwarder::ClearPlaylist() {
  if (!Send("ClearPlaylist")) player_->ClearPlaylist();
}
void RemoteForwarder::PlayPlaylist() {
  if (!Send("PlayPlaylist")) player_->PlayPlaylist();
}
void RemoteForwarder::PlayPlayer() {
  if (!Send("PlayPlayer")) player_->PlayPlayer();
}
void RemoteForwarder::PausePlayer() {
  if (!Send("PausePlayer")) player_->PausePlayer();
}
void RemoteForwarder::StopPlayer() {
  if (!Send("StopPlayer")) player_->StopPlayer();
}
void RemoteForwarder::NextTrack() {
  if (!Send("NextTrack")) player_->NextTrack();
}
void RemoteForwarder::PrevTrack() {
  if (!Send("PrevTrack")) player_->PrevTrack();
}
void RemoteForwarder::ShufflePlaylist() {
  if (!Send("ShufflePlaylist")) player_->ShufflePlaylist();
}
void RemoteForwarder::LoopPlaylist() {
  if (!Send("LoopPlaylist")) player_->LoopPlaylist();
}
void RemoteForwarder::VolumeUp() {
  if (!Send("VolumeUp")) player_->VolumeUp();
}
void RemoteForwarder::VolumeDown() {
  if (!Send("VolumeDown")) player_->VolumeDown();
}

void RemoteForwarder::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  if (!SendWith("PlayPlaylistItem", std::to_string(iPlaylistIndex))) player_->PlayPlaylistItem(iPlaylistIndex);
}

Variant RemoteForwarder::PlaylistAddTop(const std::string& filename) {
  return SendWith("PlaylistAddTop", filename) ? Variant() : player_->PlaylistAddTop(filename);
}

Variant RemoteForwarder::PlaylistAddBottom(const std::string& filename) {
  return SendWith("PlaylistAddBottom", filename) ? Variant() : player_->PlaylistAddBottom(filename);
}

Variant RemoteForwarder::PlaylistAddNext(const std::string& filename) {
  return SendWith("PlaylistAddNext", filename) ? Variant() : player_->PlaylistAddNext(filename);
}

void RemoteForwarder::Search(const std::string& sQuery) {
  if (!SendWith("Search", sQuery)) player_->Search(sQuery);
}

}  // namespace kvo
