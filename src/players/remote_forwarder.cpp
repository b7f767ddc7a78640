#include "players/remote_forwarder.h"

#include <algorithm>

#include "players/playlist_names.h"
#include "players/status_records.h"
#include "remote_protocol/messages.h"

namespace kvo {

static_assert(std::ranges::is_sorted(kForwardedMembers));

RemoteForwarder::RemoteForwarder(std::shared_ptr<BasicPlayer> player, const PlayerServices& services,
                                 std::span<const std::string_view> not_forwarded, bool resumes)
    : player_(std::move(player)), services_(services), not_forwarded_(not_forwarded) {
  // A jukebox's player-info position is its playlist pointer, from 1.
  if (resumes) resume_.emplace(player_->Type() == PlayerType::CDJ ? 1 : 0);
  player_->SetSelf(*this);
  // What the slot's earlier player, or the program's earlier run, gave it.
  if (resume_ && services_.kept_remote_slots != nullptr) {
    if (const auto kept = services_.kept_remote_slots->Recall(index(), ExecutableFile())) resume_->Recall(*kept);
  }
}

void RemoteForwarder::KeepWhatItPlays() {
  if (resume_ && services_.kept_remote_slots != nullptr) {
    services_.kept_remote_slots->Keep(index(), ExecutableFile(), resume_->ToKeep());
  }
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
  if (IsSafePlaylistName(sPlaylistName)) Note(&RemoteResume::Loaded, sPlaylistName);
  if (!Forwards("LoadPlaylist")) return player_->LoadPlaylist(sPlaylistName);
  if (!AcceptPlaylistName(*this, services_.log, "LoadPlaylist", sPlaylistName)) return;
  services_.remote.RemoteConnect(index());
  SendWith("LoadPlaylist", sPlaylistName);
  player_->RemotePlaylistLoaded(sPlaylistName);
}

void RemoteForwarder::SavePlaylist(const std::string& sFileName) {
  if (!Forwards("SavePlaylist")) return player_->SavePlaylist(sFileName);
  if (!AcceptPlaylistName(*this, services_.log, "SavePlaylist", sFileName)) return;
  SendWith("SavePlaylist", sFileName);
}

void RemoteForwarder::UnloadPlayer() {
  Note(&RemoteResume::Forget);
  if (!Send("UnloadPlayer")) player_->UnloadPlayer();
}
void RemoteForwarder::ClearPlaylist() {
  Note(&RemoteResume::Forget);
  if (!Send("ClearPlaylist")) player_->ClearPlaylist();
}
void RemoteForwarder::PlayPlaylist() {
  Note(&RemoteResume::Played);
  if (!Send("PlayPlaylist")) player_->PlayPlaylist();
}
void RemoteForwarder::PlayPlayer() {
  Note(&RemoteResume::Played);
  if (!Send("PlayPlayer")) player_->PlayPlayer();
}
void RemoteForwarder::PausePlayer() {
  Note(&RemoteResume::Paused);
  if (!Send("PausePlayer")) player_->PausePlayer();
}
void RemoteForwarder::StopPlayer() {
  Note(&RemoteResume::Stopped);
  if (!Send("StopPlayer")) player_->StopPlayer();
}
void RemoteForwarder::NextTrack() {
  Note(&RemoteResume::Stepped, 1);
  if (!Send("NextTrack")) player_->NextTrack();
}
void RemoteForwarder::PrevTrack() {
  Note(&RemoteResume::Stepped, -1);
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
  Note(&RemoteResume::PlayedItem, iPlaylistIndex);
  if (!SendWith("PlayPlaylistItem", std::to_string(iPlaylistIndex))) player_->PlayPlaylistItem(iPlaylistIndex);
}

// An edited playlist is no longer its file: a restarted server cannot be given it again.
Variant RemoteForwarder::PlaylistAddTop(const std::string& filename) {
  Note(&RemoteResume::Forget);
  return SendWith("PlaylistAddTop", filename) ? Variant() : player_->PlaylistAddTop(filename);
}

Variant RemoteForwarder::PlaylistAddBottom(const std::string& filename) {
  Note(&RemoteResume::Forget);
  return SendWith("PlaylistAddBottom", filename) ? Variant() : player_->PlaylistAddBottom(filename);
}

Variant RemoteForwarder::PlaylistAddNext(const std::string& filename) {
  Note(&RemoteResume::Forget);
  return SendWith("PlaylistAddNext", filename) ? Variant() : player_->PlaylistAddNext(filename);
}

void RemoteForwarder::Search(const std::string& sQuery) {
  Note(&RemoteResume::Forget);
  if (!SendWith("Search", sQuery)) player_->Search(sQuery);
}

void RemoteForwarder::SetPlayerInfo(const std::string& sText) {
  if (!resume_) return player_->SetPlayerInfo(sText);
  const RemoteResume::Answer answer = resume_->Reported(sText, services_.remote.LinkUps(index()));
  KeepWhatItPlays();
  switch (answer) {
    case RemoteResume::Answer::kStore:
      if (resume_->GaveUp()) {
        services_.log.WriteLog("kvoMusic", Name() + ": its server did not play " + PrintableName(resume_->Playlist()) +
                                               " again; the slot shows what the server answers");
      }
      if (resume_->Back()) {
        services_.log.WriteLog("kvoMusic", Name() + ": back at item " + std::to_string(resume_->Item()) + " of " +
                                               PrintableName(resume_->Playlist()) + ", " + resume_->Status());
      }
      player_->SetPlayerInfo(sText);
      break;
    case RemoteResume::Answer::kKeep: break;
    case RemoteResume::Answer::kRestore: Restore(); break;
    case RemoteResume::Answer::kPlace: Place(); break;
  }
}

bool RemoteForwarder::Restored(const std::string& result) {
  if (!resume_ || !resume_->Resuming() || result == remote::kRestored) return false;
  const std::string playlist = PrintableName(resume_->Playlist());
  resume_->Restored(false);
  KeepWhatItPlays();
  if (result == remote::kNotRestored) {
    services_.log.WriteLog("kvoMusic", Name() + ": its server was given another playlist since it came back; " +
                                           playlist + " is not loaded again");
    return false;
  }
  services_.log.WriteLog("kvoMusic", Name() + ": its server could not load " + playlist +
                                         " again; the slot holds nothing loaded");
  player_->RemotePlaylistGone();
  return true;
}

void RemoteForwarder::Restore() {
  services_.log.WriteLog("kvoMusic", Name() + ": its server holds no playlist since its connection came up again; " +
                                         PrintableName(resume_->Playlist()) + " is loaded again at item " +
                                         std::to_string(resume_->Item()) + ", " + resume_->Status());
  services_.remote.RemoteConnect(index());
  services_.remote.RemoteSend(index(), std::string(remote::kRestorePlaylist) + services_.settings.gEOT + resume_->Playlist());
  player_->RemotePlaylistLoaded(resume_->Playlist());
}

void RemoteForwarder::Place() {
  // The calls below note what they ask, ending where the slot was.
  const RemoteResume wanted = *resume_;
  const bool stopped = wanted.Status() == kStatusStopped;
  if (!stopped || wanted.Item() > 1) PlayPlaylistItem(wanted.Item());
  if (wanted.Status() == kStatusPaused) {
    PausePlayer();
  } else if (stopped) {
    StopPlayer();
  }
}

}  // namespace kvo
