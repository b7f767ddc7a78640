#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/winmsg/winmsg.h"
#include "players/basic_player.h"
#include "players/player_services.h"
#include "players/remote_status_copies.h"
#include "players/tracked_playlist.h"

namespace kvo {

class PlayerListener;

// The Winamp player (type 2): one Winamp program per slot.
//
// A local Winamp runs on this computer with the window class "kvoMusic" and
// its slot; the player finds that window (through the context's slot set-up),
// asks it for its state by sent messages and commands it by posted ones,
// letting pending events run after each. A remote Winamp (its program path
// names another computer) forwards every command by name to the remote link
// and answers the status members from the copies the link stored.
//
// The loaded playlist is kept as the .m3u reader's record set, so Winamp's
// position selects the current track's row; a new track's row is completed
// from the library database once. Each poll publishes the player's state
// through the context (host devices, composite status, cover).
//
// Lacks the eight jukebox commands. Host thread only; members that let
// events run may be re-entered by a poll or another command.
class Winamp final : public BasicPlayer {
 public:
  Winamp(const PlayerServices& services, PlayerListener& listener);
  // Releases the database and the playlist, tells the listener the window
  // handle is released and closes a known Winamp window.
  ~Winamp() override;
  Winamp(const Winamp&) = delete;
  Winamp& operator=(const Winamp&) = delete;

  // ---- Properties.
  // The last playlist position, zero-based; "-1" when there is none.
  std::string PlaylistIndex() const override { return std::to_string(position_); }
  // Stores the handle and tells the listener (the host variable scripts read
  // it from); a failing host call is logged as "Winamp Handle". A window
  // attached while the record set is empty has Winamp write its playlist,
  // which the record set reads, so the next poll publishes the current track.
  void SetHandle(std::int32_t value) override;

  // ---- Status.
  Variant GetPlayerInfo() override;
  std::string GetPlayerStatus() override;
  Variant GetPlaylistStatus() override;
  Variant GetCurrentStatus() override;
  std::string GetCurrentVolume() override;
  void SetPlayerInfo(const std::string& sText) override { copies_.SetPlayerInfo(sText); }
  void SetPlayerStatus(const std::string& sText) override { status_ = sText; }
  void SetPlaylistStatus(const std::string& sText) override { copies_.SetPlaylistStatus(sText); }
  // A name of the playlist in the record is the slot's playlist name (after
  // a restart of this program its server tells it).
  void SetCurrentStatus(const std::string& sText) override;
  // Keeps the playlist's name, as a local load does.
  void RemotePlaylistLoaded(const std::string& sPlaylistName) override;
  void RemotePlaylistGone() override {
    playlist_name_.clear();
    copies_.ForgetRecords();
  }
  void SetCurrentVolume(const std::string& sText) override { copies_.SetCurrentVolume(sText); }

  // ---- Commands.
  void LoadPlayer() override;
  void UnloadPlayer() override;
  void LoadPlaylist(const std::string& sPlaylistName) override;
  void SavePlaylist(const std::string& sFileName) override;
  void ClearPlaylist() override;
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

  // The playlist name (the loaded file's name without the playlist type).
  const std::string& PlaylistName() const noexcept { return playlist_name_; }

 private:
  // ---- Window messages of a local player (nothing without a handle).
  bool WindowExists();
  // Posts command `command`, then lets pending events run.
  void PostCommand(std::int32_t command);
  void PostUser(std::int32_t code, std::int64_t parameter);
  // Winamp's answer; none without a window or from a window that does not
  // answer. A send that times out on a window that still exists marks it
  // not answering (one log line): later sends fail at once, without a wait,
  // until Winamp answers a probe sent then.
  std::optional<std::int64_t> SendUser(std::int32_t code, std::int64_t parameter);
  // False while the window is marked not answering and its probe has no answer.
  bool Answering();
  // The Winamp the slot had is gone (its window went and none came since);
  // a load starts one again.
  std::optional<std::string> ProgramGone() override;
  bool StartsItsProgram() const override { return true; }
  // Winamp's volume in percent, asked now; none without an answer.
  std::optional<std::int32_t> AskVolumePercent();

  // ---- Status helpers.
  // Winamp's state, all of it or (a send unanswered) none: the last one stays.
  void ReadLocalState();
  void ReadRemoteState();
  void NoWindowState();
  void TrackChanged();
  std::string CoverOf(std::string image);

  // ---- Playlists.
  void StartWinamp(const std::string& playlist_file);
  void ReadPlaylistOfAttachedWinamp();
  // The slot's window closed, went away or was ended: its handle is 0 and
  // its probe goes (the host variable keeps the old handle).
  void ForgetWindow();
  void LoadWinampPlaylist(const std::filesystem::path& file);

  PlayerServices services_;
  PlayerListener& listener_;
  std::int64_t last_message_result_ = 0;
  // The probe of a window marked not answering; none while it answers.
  std::optional<winmsg::PendingAnswer> unanswered_probe_;
  // The window the slot had went away, and no Winamp was started or attached since.
  bool program_gone_ = false;

  TrackedPlaylist tracks_;
  std::string playlist_name_;

  std::string status_;
  std::int32_t position_ = -1;
  std::int64_t length_ = 0;
  std::int32_t volume_ = 0;
  std::int32_t play_state_ = 0;  // Winamp's last play-state code

  RemoteStatusCopies copies_;
};

}  // namespace kvo
