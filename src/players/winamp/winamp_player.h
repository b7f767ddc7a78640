#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winmsg/winmsg.h"
#include "players/basic_player.h"
#include "players/player_services.h"
#include "players/remote_status_copies.h"
#include "players/tracked_playlist.h"
#include "remote_protocol/members.h"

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
// A local Winamp's commands are done one at a time, in the order given: a
// command given while an earlier one waits (for the window of a Winamp just
// started, for Winamp to answer, for its program to end: Waits) is held in
// the slot's door until that one is done. The host thread waits for Winamp
// at most kAnswerWait; a call whose answer comes later goes on once it comes
// (the answer's connection is watched on the host's loop). A Winamp that has not answered for
// kNotAnsweringAfter is logged as not answering (its last state stays); one
// that has not answered for kHungAfter is hung: the commands held and given
// then are refused aloud until it answers, and a load or unload ends its
// program. A Winamp that is only slow is never ended. The commands posted to
// a window wait in its queue until Winamp takes them: those it had not
// answered for (no message sent after them answered) when its program is
// ended are named, counted, in the line that says it was ended.
//
// Lacks the eight jukebox commands. Host thread only; a poll may run inside
// a command, which lets events run.
class Winamp final : public BasicPlayer {
 public:
  // The longest the host thread waits for Winamp within one call.
  static constexpr std::chrono::milliseconds kAnswerWait{200};
  static constexpr std::chrono::seconds kNotAnsweringAfter{5};
  static constexpr std::chrono::seconds kHungAfter{15};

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
  // attached while the record set is empty (and no playlist is being read
  // into it) has Winamp write its playlist, which the record set reads, so
  // the next poll publishes the current track.
  void SetHandle(std::int32_t value) override;

  // ---- Status.
  Variant GetPlayerInfo() override;
  std::string GetPlayerStatus() override;
  PlaylistStatus GetPlaylistStatus() override;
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
  void LoadFoundPlaylist(const PlaylistFound& found) override;
  // A Winamp started without a playlist holds the one it saved, stopped: it
  // is given the slot's playlist in its place, put at the item, and played,
  // or played and paused at once, only as the status says.
  void LoadPlaylistAt(const PlaylistFound& found, std::int16_t item, std::string_view status) override;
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

  // A call waits for Winamp's answer, its window or its program's end (a
  // hung Winamp's answer is not waited for).
  bool Waits() const override { return Waiting(); }
  // The load whose program starts, its window not shown yet, when `newer`
  // is sure to load: its program can be ended before it plays anything.
  std::optional<LoadTakenBack> LoadToTakeBack(const PlaylistFound& newer) override;
  // Ends the program started for that load: its window is no longer waited
  // for, its end is.
  void TakeBackLoad() override;

  // The playlist name (the loaded file's name without the playlist type).
  const std::string& PlaylistName() const noexcept { return playlist_name_; }

 private:
  using Answered = std::function<void(std::optional<std::int64_t>)>;

  // ---- Its calls (winamp_calls.cpp).
  // Runs the command `member` (refused aloud while the program is gone or
  // hung), noting whether it posted to the window.
  void Call(const remote::Member& member, const std::function<void()>& body) { Call(member.name, body); }
  // A command no member of the table names (SetVolume).
  void Call(std::string_view member, const std::function<void()>& body);
  // A wait is underway (a hung Winamp's answer is not waited for).
  bool Waiting() const noexcept;
  // Sends user message `code` and hands Winamp's answer to `then`: at once
  // when it answers within kAnswerWait, else once it answers, the calls
  // given meanwhile held behind it. No answer (no window, a window that
  // closed without answering, one found hung): `then` gets none.
  void Ask(std::int32_t code, std::int64_t parameter, Answered then);
  // What a wait is for.
  enum class Awaited : std::uint8_t {
    kAnswer,      // Winamp's answer to a sent message
    kWindow,      // the window of the Winamp started for the slot
    kProgramEnd,  // the end of the program started for the slot
  };
  // Waits until `met` says so, for up to `bound`, without holding up the
  // host thread: looks at once, then at each event that tells it may have
  // changed (the windows folder's changes for kWindow, the program's end
  // for kProgramEnd), at each poll and at the bound; `then` learns whether
  // it was met.
  void AwaitCondition(Awaited what, std::function<bool()> met, std::chrono::milliseconds bound,
                      std::function<void(bool met)> then);
  // Watches for the event that tells the condition awaited may have changed.
  void WatchCondition(EventLoop& loop);
  // Takes what the wait underway waits for when it has come (its event
  // watch, `woken`, the wait's timer and each poll look): its continuation
  // runs, then the held calls. An answer overdue is logged, and found hung.
  void LookAtWait(bool woken = false);
  void EndAnswerWait(std::optional<std::int64_t> answer);
  void EndConditionWait(bool met);
  void Overdue();

  // ---- Window messages of a local player (nothing without a handle).
  bool WindowExists();
  // Posts command `command`, then lets pending events run.
  void PostCommand(std::int32_t command);
  void PostUser(std::int32_t code, std::int64_t parameter);
  // Winamp's answer within kAnswerWait; none without a window, or while a
  // wait is underway. A later answer is awaited as Ask's, with nothing to
  // do then but release the held calls.
  std::optional<std::int64_t> AskNow(std::int32_t code, std::int64_t parameter);
  // Sends the user message and waits up to kAnswerWait for its answer.
  winmsg::PendingAnswer::State SendBriefly(std::int32_t code, std::int64_t parameter, winmsg::PendingAnswer& answer);
  // Waits, without holding up the host thread, for the answer sent.
  void AwaitAnswer(winmsg::PendingAnswer answer, Answered then);
  // No answer is awaited: a poll may ask Winamp.
  bool Answering() const noexcept;
  // The Winamp the slot had is gone (its window went and none came since,
  // or its window never came), or hung; a load starts one again.
  std::optional<std::string> ProgramGone() override;
  bool StartsItsProgram() const override { return true; }
  std::optional<std::string> ProgramCannotStart() override;

  // ---- Status helpers.
  // Winamp's state, all of it or (a send unanswered) none: the last one stays.
  void ReadLocalState();
  void ReadRemoteState();
  void NoWindowState();
  void TrackChanged();
  std::string CoverOf(std::string image);

  // ---- Loading a playlist (winamp_commands.cpp).
  // Where a playlist loaded for a slot that comes back is put.
  struct Placement {
    std::int16_t item = 1;
    std::string status;
  };
  // The load of LoadPlaylist, or of LoadPlaylistAt with its placement; of
  // the file `found` when its check found it (else it is found here).
  void Load(const std::string& sPlaylistName, std::optional<Placement> placement,
            std::shared_ptr<PlaylistFile> found = nullptr);
  // Gives the Winamp just started the playlist `file` and puts it in place.
  void Place(const std::string& file, const Placement& placement);

  // ---- Starting and closing Winamp.
  // Starts the slot's Winamp (with a playlist file) and waits for its
  // window; `then` learns whether it came.
  void StartWinamp(const std::string& playlist_file, std::function<void(bool came)> then);
  // Closes the slot's Winamp and ends its program, then runs `then`.
  void CloseWinamp(std::function<void()> then);
  // The program started for the slot ends: asked to, then killed when it
  // has not ended within the grace time; then `then`.
  void EndProgram(std::function<void()> then);
  void ReadPlaylistOfAttachedWinamp();
  // The slot's window closed, went away or was ended: its handle is 0 (the
  // host variable keeps the old handle).
  void ForgetWindow();
  void LoadWinampPlaylist(const std::filesystem::path& file);
  void ScheduleVolumeStep(std::int32_t target, bool up, int steps_left);

  PlayerServices services_;
  PlayerListener& listener_;
  std::int64_t last_message_result_ = 0;
  // The window the slot had went away, or the window of the Winamp started
  // for it never came, and no Winamp was started or attached since.
  bool program_gone_ = false;

  // What the player waits for (winamp_calls.cpp); none while it waits for nothing.
  struct Wait;
  std::unique_ptr<Wait> wait_;
  // Calls that run (a poll inside one leaves Winamp to it).
  int calls_running_ = 0;
  // The program started for the slot runs, but its window has not shown
  // within kHungAfter of its start: it does not answer (ProgramGone), and
  // the next load ends it with one line.
  bool start_hung_ = false;
  // The playlist of the load whose Winamp starts (its window awaited).
  std::optional<std::string> starting_for_;
  // The window has not answered for kHungAfter, and has not answered since.
  bool hung_ = false;
  // The commands that posted to the window since it last answered, in their
  // order; the call that runs posted (PostCommand, PostUser).
  std::vector<std::string_view> unanswered_calls_;
  bool posted_in_call_ = false;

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
