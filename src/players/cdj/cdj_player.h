#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "players/basic_player.h"
#include "players/cdj/cdj_state.h"
#include "players/player_services.h"

namespace kvo {

namespace cdj {
class JukeboxLink;
struct NoJukebox;
}  // namespace cdj

// The CDJ jukebox player (type 0). Every command becomes one or more "cdj:"
// commands sent through the program's jukebox link (queued while the jukebox
// program starts); the status members answer from the jukebox state that the
// link's notifications keep (the services' jukebox link; without one, a link
// of its own that reaches no jukebox). In a remote slot the forwarder sends
// the commands the server performs; the jukebox commands and the mute toggle
// go by name to the remote server from here, and the status setters keep the
// server's copies in this object, which the status members then answer
// from. Lacks SetVolume. Host thread only.
class CDJ final : public WithJukeboxCommands<BasicPlayer> {
 public:
  explicit CDJ(const PlayerServices& services);
  ~CDJ() override;

  // The playlist pointer in decimal.
  std::string PlaylistIndex() const override;

  // The poll: a local jukebox whose link ended is looked for (its program
  // gone, it shows "unloaded"); the slot's Status and Playlist Status devices
  // follow changes of status and of the current track (its pointer, or its
  // caption, which the announcement brings later), with the cover made for
  // the cover frame and StopCount counted down at each pointer change;
  // answers status word, NUL, pointer, NUL, empty text. A failing step is
  // skipped without a log line.
  Variant GetPlayerInfo() override;
  std::string GetPlayerStatus() override;
  // The playlist record, passed through the name cleaner; the empty record
  // while none is known. (The remote server, not the player, answers "same"
  // for a record its peer already has.) In the remote server's build, "same"
  // while the jukebox has not reported it since it linked up: the plug-in
  // keeps the copy it has (a restarted server must not empty it).
  PlaylistStatus GetPlaylistStatus() override;
  // The current-track record; the empty record while none is known; "same"
  // as the playlist record.
  Variant GetCurrentStatus() override;
  // When scripting is on, the script's answer for this slot; else empty text.
  std::string GetCurrentVolume() override;

  // A non-empty text of exactly three fields with a status word sets
  // status, pointer (when the field is numeric) and cover name; any other
  // text changes nothing.
  void SetPlayerInfo(const std::string& sText) override;
  void SetPlayerStatus(const std::string& sText) override;
  void SetPlaylistStatus(const std::string& sText) override;
  void SetCurrentStatus(const std::string& sText) override;
  void SetCurrentVolume(const std::string&) override {}
  void RemotePlaylistGone() override {
    copies_.current_text.clear();
    copies_.playlist_text.clear();
    copies_.cover_name.clear();
  }

  // Starts the jukebox program unless its window exists; from then on the
  // commands wait in the queue until the jukebox reports its start-up or 30
  // seconds pass. Failing statements are logged "CDJ LoadPlayer".
  void LoadPlayer() override;
  // Asks the jukebox program to exit and waits up to 5 seconds for its window.
  void UnloadPlayer() override;
  // Refuses a name that could leave the playlist folder (VbError 5).
  void LoadPlaylist(const std::string& sPlaylistName) override;
  // A local jukebox saves to its own file; only a remote server gets the name.
  void SavePlaylist(const std::string& sFileName) override;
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
  void ShufflePlaylist() override;
  void LoopPlaylist() override;
  void PlayerMuteToggle() override;
  void VolumeUp() override;
  void VolumeDown() override;
  void ExplodeAlbum() override;
  void CondenseAlbum() override;
  void PreviewPlaylist() override;
  void AlternateChanger() override;
  void OptimizeChanger() override;
  void AwakenPlayer() override;
  void SleepPlayer() override;
  void PlayerMode() override;
  void Search(const std::string& sQuery) override;

  // A local jukebox whose program is not running says nothing until a load
  // starts it; one that runs reports once it links up.
  bool MayStillSay() override;

 private:
  // The program's jukebox link.
  cdj::JukeboxLink& Link();
  // A local player's records are the jukebox state's; a remote one's are its own.
  cdj::CDJRecords& Records();
  const cdj::CDJRecords& Records() const;
  // Sends the commands in order (a local player).
  void Send(std::initializer_list<std::string_view> commands);
  // The command, then "cdj:playlist_size" and "cdj:playlist_getpointer[cur]",
  // which make the jukebox report the playlist again.
  void SendAndReport(const std::string& command);
  // A remote player's forwarding: the member's name, and its argument.
  void Forward(std::string_view member);
  void Forward(std::string_view member, const std::string& argument);
  void Poll();
  // The local jukebox program is gone; a load starts it again.
  std::optional<std::string> ProgramGone() override;
  bool StartsItsProgram() const override { return true; }
  std::optional<std::string> ProgramCannotStart() override;
  // The jukebox program runs (asked of its windows; true when that cannot be told).
  bool ProgramRuns();
  // "artist - title" of the current track: the jukebox state's caption, or
  // for a remote player its copy of the current-track record's fields (of
  // a stopped one, the item at its pointer).
  std::string Caption();
  // "artist - title" of the item at the pointer in the copy of the
  // server's playlist record; none when it is not known.
  std::optional<std::string> RemoteItemAtPointer();
  // The server's player answers "same" for a record its jukebox has not
  // reported (`reported` false) since it linked up.
  bool AwaitsReport(bool reported) const;

  PlayerServices services_;
  std::unique_ptr<cdj::NoJukebox> no_jukebox_;  // when the services have no link
  cdj::CDJRecords copies_;
  std::string last_status_;
  std::int16_t last_pointer_ = 0;
  std::string last_caption_;
  std::string last_cover_;
};

}  // namespace kvo
