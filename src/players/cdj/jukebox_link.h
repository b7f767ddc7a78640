#pragma once

// The link with the CDJ jukebox program through the Slink-e control: the
// control's window and its one-time set-up, sending commands (queued while
// the jukebox program starts), the notifications that keep the jukebox state,
// the template expansion of the records, and the host's text commands.
// One per program, shared by all its CDJ players; it needs nothing of the
// program but its JukeboxHost. Host thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/cdj/cdj_state.h"
#include "players/cdj/jukebox_host.h"

namespace kvo::slinke {
class SlinkeControl;
}

namespace kvo::cdj {

// One queued command: its sequence number and text.
struct QueuedCommand {
  std::int32_t ID = 0;
  std::string Data;
};

class JukeboxLink {
 public:
  // `initialized` is the program's flag gSlinkeInitialized, which this link
  // sets and clears and the program's other routines test.
  JukeboxLink(JukeboxHost& host, bool& initialized);
  ~JukeboxLink();
  JukeboxLink(const JukeboxLink&) = delete;
  JukeboxLink& operator=(const JukeboxLink&) = delete;

  // ---- The control and its window.

  // Loads the window that holds the control, publishing host variable
  // "kvoMusic_SlinkX"; nothing when it is loaded. Throws when the control
  // cannot be made (a failure for the reason of the failure before is not
  // logged by this link's steps again).
  void LoadSlinkeForm();
  bool SlinkeFormLoaded() const noexcept { return control_ != nullptr; }
  // The one-time set-up of the control and of the jukebox state; each
  // failing statement is logged "Slinkx_Init" and the next one runs.
  void Slinkx_Init();
  // Loads the window and sets the control up unless that happened already;
  // a window that cannot be loaded is logged "SlinkeForm" (and left unset up,
  // to be tried again).
  void EnsureInitialized();
  // The control has been set up (the program's flag, as this link keeps it).
  bool Initialized() const noexcept { return initialized_; }
  // The shutdown's step: when set up, the control's close (dispatch 14), the
  // window unloaded and the flag cleared; failing statements are skipped.
  void Shutdown() noexcept;
  // Whether the control, or the one the shutdown closed, still has lines on
  // their way to the jukebox (its "cdj:exit" among them): a program that
  // ends runs its loop until they are out.
  bool Sending() const noexcept;

  // ---- Commands.

  // Sends one command, or queues it while the start-up timer runs (answer
  // 0). Otherwise answers what the control's send answered; a command no
  // jukebox took (answer 0: none is linked yet) is queued and the start-up
  // timer started, so that it goes out when a jukebox links up or the time
  // is over. A command holding a control character is refused (logged
  // "SlinkeSendEx", answer 0): a line break would make two commands.
  std::int32_t SlinkeSendEx(const std::string& command);
  // Sends the queued commands in queue order and empties the queue; what no
  // jukebox takes then is dropped (a debug line says so).
  void FlushSlinkeQueue();
  // The start-up timer fired: stop it, then flush.
  void LoadTimeoutFired();
  const std::vector<QueuedCommand>& gSlinkeQueue() const noexcept { return queue_; }
  // Releases the queue (the shutdown's step).
  void ReleaseQueue() noexcept { queue_.clear(); }

  // ---- Notifications (jukebox_events.cpp).

  // Handles one notification of the jukebox; each failing statement is
  // logged "SlinkeEvent " and handling goes on.
  void SlinkeEvent(const std::string& text);
  // The jukebox's link ended: NoteWhetherGone.
  void LinkEnded();
  // While the jukebox's link has ended (and no jukebox linked up since)
  // without its having said it shuts down: when its program is gone (killed,
  // crashed), the jukebox shows as "unloaded", as a Winamp whose window went
  // away (the status device and the status word, no current track), with
  // one log line. The link's end and the program's may come in either order:
  // the CDJ players' poll asks again.
  void NoteWhetherGone();
  // The jukebox program is shown gone (NoteWhetherGone found it so, and no
  // jukebox linked up or was started since).
  bool ProgramGone() const noexcept;
  // No jukebox program runs and none can start (its path names no file): the
  // jukebox shows as "unloaded", as one that is gone, without a log line
  // (each command refused says why).
  void ShowCannotStart();
  // A jukebox program was started: commands wait for it again, until it
  // links up or its start-up time runs out (ProgramStarting).
  void ProgramStarted() noexcept {
    state_.program_gone = false;
    state_.program_starting = true;
  }
  // The program started last is on its way: its window may not show yet,
  // and no other is to be started meanwhile.
  bool ProgramStarting() const noexcept { return state_.program_starting; }

  // ---- Templates and devices (template_expansion.cpp).

  // The template with every placeholder replaced; `index` is the row the row
  // placeholders read (0 to 1000).
  std::string ConvertTemplate(std::string_view template_text, int index);
  // Empty text into the role devices the jukebox writes.
  void ClearDevices();

  // ---- Host text commands (text_commands.cpp).

  // One command word or "PASSTHRU:" and a raw command; with the prefix the
  // caller's text is left holding the raw command.
  void homeseer_cmd(std::string& command);

  CDJState& State() noexcept { return state_; }
  const CDJState& State() const noexcept { return state_; }
  JukeboxHost& Host() noexcept { return host_; }

 private:
  // Writes a role device when its code is set and PopulateTTFDevices is on.
  void WriteRole(const JukeboxSettings& settings, const std::string& code, const std::string& text);
  void WriteTrackFieldDevices(const JukeboxSettings& settings, bool clear);
  void TurnNotificationsOn();
  // Asks the jukebox for the current item again: a jukebox that plays answers
  // with it, as when the notifications first went on.
  void AskCurrentItem();
  void Announce(const JukeboxSettings& settings);
  // The current track on the devices and in the records: its caption, cover
  // name, track-field devices and current-track record. At once when the
  // jukebox names a new track (a pause right after it holds back the
  // announcement), and again with the announcement.
  void ShowTrack(const JukeboxSettings& settings);
  // A playlist item as the track of a stopped jukebox: its caption and
  // track-field devices, as ShowTrack shows a track, without a cover or a
  // current-track record.
  void ShowItem(const JukeboxSettings& settings, const PlaylistRow& item);
  void OnPlaylistNotification(const JukeboxSettings& settings, const std::string& sub);
  void OnSearchListNotification(const JukeboxSettings& settings, const std::string& sub);
  void StoreStatus(const JukeboxSettings& settings, const std::string& word);
  slinke::SlinkeControl& Control();
  // Runs one statement; a failure is logged with `name` and does not propagate.
  void Trapped(std::string_view name, const std::function<void()>& step) noexcept;

  JukeboxHost& host_;
  bool& initialized_;
  std::unique_ptr<slinke::SlinkeControl> control_;
  std::unique_ptr<slinke::SlinkeControl> closed_control_;  // closed by the shutdown, writing its last lines
  CDJState state_;
  std::vector<QueuedCommand> queue_;
  std::int32_t sequence_ = 0;
  std::string refused_;  // why the control could not be made the last time
};

// The n-th field (from 1) of the text split at the delimiter; empty text when
// there is no such field.
std::string MidString(std::string_view text, int n, std::string_view delimiter);

// The last component of a path: the text after its last "/" or "\" (the
// whole text when it has none).
std::string FileNameFromPath(std::string_view path);

// The unit of a role device code: the part after its first character when
// the code is longer than one character and that part is a number.
std::optional<int> RoleDeviceUnit(std::string_view code);

}  // namespace kvo::cdj
