#pragma once

// The member set every player kind offers. Callers reach a player through its
// slot and either call these members directly or by name through the member
// table (player_members.h), which is how the host-script bridge, the remote
// server and the user script reach them.
//
// Three sorts of member:
// - members every kind has are pure virtual; a kind that has one but cannot
//   perform it answers empty and does nothing;
// - the members that some kinds lack (the five status setters, SetVolume,
//   the eight jukebox commands and the three xAP members of the SliMP3
//   kind) have a default body here that throws VbError kErrNoSuchMember
//   (438), the failure the caller logs before it goes on; a kind that has
//   such a member overrides it.
//
// Thread rule: every member runs on the owning program's host thread. Some
// members of the driven kinds let pending events run, so a caller must expect
// timer and socket handlers to run inside a member call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/variant.h"
#include "players/playlist_read.h"  // for PlaylistFound
#include "players/playlist_status.h"

namespace kvo {

class BasicPlayer;
class SlotEntrance;

// The player type codes; also the order in which slots are assigned and in
// which the per-type counts are listed.
enum class PlayerType : std::int16_t {
  CDJ = 0,
  Audrey = 1,
  Winamp = 2,
  WMP = 3,
  SliMP3 = 4,
  Custom = 5,
};

inline constexpr int kPlayerTypeCount = 6;

class Player {
 public:
  virtual ~Player() = default;

  // ---- Properties. `ID` and `PlaylistIndex` are read only.

  // The player type code as decimal text ("0" to "5").
  virtual std::string ID() const = 0;
  // The slot is enabled.
  virtual bool Available() const = 0;
  virtual void SetAvailable(bool value) = 0;
  // Display name; also the first words of the player's host devices.
  virtual std::string Name() const = 0;
  virtual void SetName(std::string value) = 0;
  // Icon image file name.
  virtual std::string Icon() const = 0;
  virtual void SetIcon(std::string value) = 0;
  // Window or device handle of the player program, 0 when none.
  virtual std::int32_t Handle() const = 0;
  virtual void SetHandle(std::int32_t value) = 0;
  // The player's own slot number, 0 to 20.
  virtual std::int16_t index() const = 0;
  virtual void SetIndex(std::int16_t value) = 0;
  // Track changes after which the player pauses by itself; 0 = off.
  virtual std::int16_t StopCount() const = 0;
  virtual void SetStopCount(std::int16_t value) = 0;
  // Extension of the playlist files the player loads (".m3u", ".pla").
  virtual std::string PlaylistType() const = 0;
  virtual void SetPlaylistType(std::string value) = 0;
  // The current playlist position as text.
  virtual std::string PlaylistIndex() const = 0;
  // Path of the player program (for a SliMP3 player its xAP instance name).
  virtual std::string ExecutableFile() const = 0;
  virtual void SetExecutableFile(std::string value) = 0;

  // ---- Status members. The records are those of status_records.h.

  // Polls the player and answers the player-info record (empty or text).
  virtual Variant GetPlayerInfo() = 0;
  // The status word ("playing", "paused", "stopped", "unloaded", "sleeping").
  virtual std::string GetPlayerStatus() = 0;
  // The playlist record (none, or text): its fields are read in place, and
  // a Winamp's or media player's shares the slot's listing (no copy).
  virtual PlaylistStatus GetPlaylistStatus() = 0;
  // The current-track record (empty or text).
  virtual Variant GetCurrentStatus() = 0;
  // The volume in percent as decimal text, or empty text.
  virtual std::string GetCurrentVolume() = 0;

  // Store the copies a remote server answered. Absent in some kinds: the
  // defaults throw kErrNoSuchMember.
  virtual void SetPlayerInfo(const std::string& sText);
  virtual void SetPlayerStatus(const std::string& sText);
  virtual void SetPlaylistStatus(const std::string& sText);
  virtual void SetCurrentStatus(const std::string& sText);
  virtual void SetCurrentVolume(const std::string& sText);

  // ---- Commands.

  virtual void Init() = 0;
  virtual void LoadPlayer() = 0;
  virtual void UnloadPlayer() = 0;
  // The player refuses `member` now, its program being gone: it says so in
  // one log line and answers true (basic_player.h). A caller asks before a
  // command whose other effects (a playlist device naming the player) are to
  // follow only what the player does.
  virtual bool Refuses(std::string_view /*member*/) { return false; }
  virtual void LoadPlaylist(const std::string& sPlaylistName) = 0;
  // LoadPlaylist of the playlist file a load's check found (its name in its
  // folder, and the file opened: null where this computer cannot look into
  // the folder): a kind that reads the file itself is handed it, rather than
  // finding and opening it again.
  virtual void LoadFoundPlaylist(const PlaylistFound& found) { LoadPlaylist(found.file_name); }
  virtual void SavePlaylist(const std::string& sFileName) = 0;
  virtual void ClearPlaylist() = 0;
  // Empty, or True for the custom player.
  virtual Variant PlaylistAddTop(const std::string& filename) = 0;
  virtual Variant PlaylistAddBottom(const std::string& filename) = 0;
  virtual Variant PlaylistAddNext(const std::string& filename) = 0;
  virtual void PlayPlaylist() = 0;
  // One-based item number.
  virtual void PlayPlaylistItem(std::int16_t iPlaylistIndex) = 0;
  virtual void PlayPlayer() = 0;
  virtual void PausePlayer() = 0;
  virtual void StopPlayer() = 0;
  virtual void NextTrack() = 0;
  virtual void PrevTrack() = 0;
  virtual void ShufflePlaylist() = 0;
  virtual void LoopPlaylist() = 0;
  virtual void PlayerMuteToggle() = 0;
  virtual void VolumeUp() = 0;
  virtual void VolumeDown() = 0;
  // Volume in percent. Absent in the CDJ, SliMP3, Audrey and custom kinds.
  virtual void SetVolume(std::int16_t VolumeLevel);

  // The jukebox commands. Absent in the Winamp kind.
  virtual void ExplodeAlbum();
  virtual void CondenseAlbum();
  virtual void PreviewPlaylist();
  virtual void AlternateChanger();
  virtual void OptimizeChanger();
  virtual void AwakenPlayer();
  virtual void SleepPlayer();
  virtual void PlayerMode();

  // Actions that exist for the user script; every kind leaves them empty.
  virtual void SetSpeaker() = 0;
  virtual void SetSpeaker1() = 0;
  virtual void SetSpeaker2() = 0;
  virtual void Custom1() = 0;
  virtual void Custom2() = 0;

  virtual void Search(const std::string& sQuery) = 0;

  // The xAP members, only in the SliMP3 kind: one message to the player's
  // gateway, the state and playlist-item queries, and SlimClient (empty).
  virtual void SendXap(const std::string& message_class, const std::string& section, const std::string& body);
  virtual void QueryCurrentInfo(bool quick);
  virtual void QueryNextTrack(const std::string& index);
  virtual void SlimClient();

  // ---- What the server of a remote slot answers, as the remote link hands
  // it over (not members by name). A player without a server ignores it.
  // The server's answer to a playlist load: its player's handle, empty when
  // it loaded nothing.
  virtual void LoadAnswered(const std::string& /*result*/) {}
  // The server's answer to a restore of the slot's playlist (RestorePlaylist):
  // true when the playlist is gone for good, so that no playlist device is
  // to name the player.
  virtual bool RestoreAnswered(const std::string& /*result*/) { return false; }
  // Runs `then` once the playlist the player was given last is loaded: at
  // once, unless the slot waits for that load (its door holds `then` in its
  // turn: a Winamp's window, a media player's read of a long list, a remote
  // slot's server's answer); never when it loaded nothing. A caller's own
  // effects of a load (a playlist device naming the player) go here.
  virtual void AfterLoad(std::function<void()> then) { then(); }

  // ---- What the slot's door (slot_door.h) asks of the player behind it.
  // The player waits for what a command given to it started (a load's read
  // of a long list, its program's answer or window, its server's answer to
  // a load): the commands given meanwhile wait in the door until the player
  // tells it that the wait is over (SlotEntrance::WaitOver).
  virtual bool Waits() const { return false; }
  // The door's entrance, which the player tells; null: it stands in no door.
  virtual void SetEntrance(SlotEntrance* /*entrance*/) {}
  // While the player waits for the read of a playlist that a newer load
  // replaces rather than waits for (a media player's long list), the file
  // read; nothing otherwise.
  virtual std::optional<std::string> ReadALoadReplaces() const { return std::nullopt; }
  // A load the player can take back before anything of it plays.
  struct LoadTakenBack {
    std::string playlist;
    // Its server says what became of it (the load went out already): the
    // slot names only the commands held for it, dropped.
    bool told_by_its_server = false;
  };
  // While the player waits for what a load it was given started (the
  // program it starts with the list shows no window yet, its server has not
  // answered it), that load when a newer load, `newer` (found: its file, or
  // its name alone where its check is the player's), is sure to load in its
  // place, as far as the player can tell. Nothing otherwise.
  virtual std::optional<LoadTakenBack> LoadToTakeBack(const PlaylistFound& /*newer*/) { return std::nullopt; }
  // Takes back the load LoadToTakeBack named: nothing of it plays, and the
  // player waits only for what taking it back takes (its program's end).
  virtual void TakeBackLoad() {}
  // Why a command held in the door since `given` (by the remote link's
  // clock) is no longer to be carried out, in the words of the line that
  // names it; nothing: it is carried out.
  virtual std::optional<std::string> WhyNotCarriedOut(std::chrono::system_clock::time_point /*given*/) const {
    return std::nullopt;
  }

  // The kind's own player: this one, or the one a slot's forwarder or
  // comeback stands in front of; none for a player of no kind.
  virtual BasicPlayer* Kind() noexcept { return nullptr; }
};

// Throws VbError kErrNoSuchMember ("Object doesn't support this property or
// method"), naming the member in the error's source.
[[noreturn]] void ThrowNoSuchMember(std::string_view member);

}  // namespace kvo
