#pragma once

// What a player is given once, at its creation: the services of the program
// that holds it (log and trap, the settings, the loop, a launcher, the
// windows folder, the remote link, its slot, the name cleaners, the user
// script, the browser's requests), which answer what the player asks, and a
// listener for what the player tells that program. The program outlives its players; the players never include
// anything of the folders above them.
//
// Thread rule: every member runs on the owning program's host thread.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/wmp_form.h"
#include "platform/winmsg/winmsg.h"
#include "players/player.h"
#include "players/player_log.h"
#include "players/slot_programs.h"

namespace kvo::cdj {
class JukeboxLink;
}

namespace kvo::audrey {
class AudreyPluginFinder;
}

namespace kvo {

class EventLoop;
class KeptSlots;
class Slimp3Form;
class SlotTable;

// The remote player link as a remote slot's forwarder uses it: frames queued
// per slot and sent when the slot's server is connected. A payload is a
// member name, the field separator and the argument.
class RemoteLink {
 public:
  virtual ~RemoteLink() = default;
  // A member without argument (a field separator is appended when the text
  // holds none). True when the queue went out.
  virtual bool RemoteCommand(std::int16_t slot, const std::string& text) = 0;
  // One payload. True when the queue went out.
  virtual bool RemoteSend(std::int16_t slot, const std::string& payload) = 0;
  // Makes sure the slot's connection is connected or on its way.
  virtual void RemoteConnect(std::int16_t slot) = 0;
  // How many times the connection of the slot's server came up (0 before
  // the first time): a reply that finds a new count is the first one since
  // the connection was made again, from a server that may have restarted.
  virtual std::uint32_t LinkUps(std::int16_t slot) const = 0;
  // A frame of the slot's `member` waits to go out, or went out and its
  // answer has not come (nor one of a frame sent after it): the server's
  // answer may still come. A link that keeps no such account answers false.
  virtual bool Awaits(std::int16_t /*slot*/, std::string_view /*member*/) const { return false; }
  // The link's clock.
  virtual std::chrono::system_clock::time_point Now() const { return std::chrono::system_clock::now(); }
  // How long after writing it the link sends a command again whose
  // connection ended before the server answered it; none: it sends nothing
  // again.
  virtual std::optional<std::chrono::seconds> ResendWindow() const { return std::nullopt; }
  // A command given at `given` and not sent yet is too old to go now: older
  // than the resend window (the link drops its own commands so, and a
  // command held that long for a server's answer is dropped as well).
  bool TooOldToSend(std::chrono::system_clock::time_point given) const {
    const std::optional<std::chrono::seconds> window = ResendWindow();
    return window && given < Now() - *window;
  }
};

// A link that reaches no server: nothing is sent, every send answers false.
class NoRemoteLink final : public RemoteLink {
 public:
  bool RemoteCommand(std::int16_t, const std::string&) override { return false; }
  bool RemoteSend(std::int16_t, const std::string&) override { return false; }
  void RemoteConnect(std::int16_t) override {}
  std::uint32_t LinkUps(std::int16_t) const override { return 0; }
};

// The settings a player reads. The program keeps one such object up to date
// (the plug-in's settings values are this object); players hold a reference.
struct PlayerSettings {
  std::string gLocalComputer;    // this computer's name in capitals
  std::string gLibraryDatabase;  // the library database file; empty: none
  std::string PlaylistPath2;     // the .m3u playlist folder, ending in "/"
  std::string PlaylistPath;      // the jukebox's .pla playlist folder, ending in "/"; empty: not known
  std::string gAppPath;          // the host folder
  std::string coverPath;         // web path of the covers, "/" at both ends
  std::string gEOT = std::string(1, '\x04');
  bool gDebugMode = false;
  bool gAutoShuffle = true;
  // The drivers run in kvoMusicServer: their server differences apply.
  bool gServerBuild = false;
  // Base address of the host's web server for a browser's media player
  // ("http://name:port"); empty: addresses from the site's root.
  std::string gHSIP;

  // The folder that holds the playlists `player` loads: the .m3u folder
  // for a player of .m3u playlists (Player::PlaylistType), the jukebox's
  // .pla folder for any other.
  const std::string& PlaylistFolder(const Player& player) const;
};

// The host thread's events, as a player lets them run.
class PlayerLoop {
 public:
  virtual ~PlayerLoop() = default;
  // Lets pending events run once (timer ticks, socket events, host calls).
  virtual void LetPendingEventsRun() = 0;
  // Waits that long while only messages sent to the thread are handled.
  virtual void WaitDispatching(std::int32_t milliseconds) = 0;
  // The host thread's loop, on which a player waits for its program without
  // holding the thread up (its timers, the answers of its program's
  // window); none in a program without one, where such a wait blocks.
  virtual EventLoop* HostLoop() noexcept { return nullptr; }
};

// Starts the player programs.
class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // Starts a program with an argument vector, without waiting and without a
  // shell. Throws when it cannot be started.
  virtual void StartProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
  // Starts the player program of a slot in the same way and keeps it as the
  // slot's program (SlotPrograms). False, and nothing started, while the
  // slot's earlier program still runs. Throws when it cannot be started.
  virtual bool StartSlotProgram(std::int16_t slot, const std::string& program,
                                const std::vector<std::string>& arguments) = 0;
  // True while the program started for the slot runs.
  virtual bool SlotProgramRuns(std::int16_t slot) = 0;
  // Runs `ended` on the loop's thread once the slot's program has ended
  // (posted by the watcher of the programs); none when the slot has no program.
  virtual std::optional<process::EndWatch> WatchSlotProgramEnd(std::int16_t slot, EventLoop& loop,
                                                               std::function<void()> ended) = 0;
  // Asks the slot's program to end, without waiting for it.
  virtual void AskSlotProgramToEnd(std::int16_t slot) = 0;
  // Ends the slot's program when it still runs.
  virtual void EndSlotProgram(std::int16_t slot) = 0;
  // Kills the slot's program at once, when it still runs: true then.
  virtual bool KillSlotProgram(std::int16_t slot) = 0;
};

// The windows folder the player programs open their windows in, resolved at
// its first use and kept (the folder is named by the environment the program
// was started in). Throws what winmsg::Desktop::Default throws.
class WindowsFolder {
 public:
  const winmsg::Desktop& Get();

 private:
  std::optional<winmsg::Desktop> desktop_;
};

// The slot table's owner, as a player asks about its slot.
class SlotRequests {
 public:
  virtual ~SlotRequests() = default;
  // The slot's number among the slots of its kind, from 0.
  virtual std::int32_t OrdinalInKind(PlayerType type, std::int16_t slot) = 0;
  // Sets the slot up again and attaches its program's window when one runs.
  virtual void SetUpSlotAgain(std::int16_t slot) = 0;
  // The open window of the slot's Winamp (its class "kvoMusic" and the
  // slot); 0 when none is open. Throws what the windows folder throws.
  virtual winmsg::Hwnd FindSlotWindow(std::int16_t slot) = 0;
  // At a local slot's set-up, before its comeback or a load starts its
  // program: takes or ends the program of its kind a run before left
  // running (MeetProgramLeftBehind). Throws what the windows folder throws.
  virtual void MeetProgramLeftBehind(std::int16_t slot) = 0;
};

// The program's name cleaners, applied to the names a player shows.
class NameCleaning {
 public:
  virtual ~NameCleaning() = default;
  // The shared name cleaner applied to names the pages show.
  virtual std::string NoNasties(std::string_view text) = 0;
  // The cover file name made of an album, track or file text.
  virtual std::string CleanUpCover(std::string_view text) = 0;
};

// The user script, as players consult it.
class PlayerScript {
 public:
  virtual ~PlayerScript() = default;
  // When scripting is on: the answer of the user-script procedure
  // "GetCurrentVolume" run with the slot number, as text. nullopt when
  // scripting is off. Throws what the script bridge throws.
  virtual std::optional<std::string> ScriptCurrentVolume(std::int16_t slot) = 0;
  // When scripting is on, runs the user-script hook of that name with the
  // argument: true when it answered True. True when scripting is off.
  virtual bool OfferToScript(std::string_view hook, std::string_view argument) = 0;
};

// The web requests' side of a media player that plays in a browser.
class BrowserRequests {
 public:
  virtual ~BrowserRequests() = default;
  // The address of the latest request's browser (kept after the request).
  virtual std::string BrowserAddress() = 0;
  // The client slot of the browser at `address`; nothing when it has none.
  virtual std::optional<std::int32_t> BrowserClientSlot(const std::string& address) = 0;
  // Gives that browser the next client slot unless it has one.
  virtual void GiveBrowserClientSlot() = 0;
  // Appends items to the frame commands queued for a client about a player
  // slot; replaces the reload trigger queued for them. Throw VbError 9 for a
  // player slot outside 0 to 20 or a client slot outside 0 to 100.
  virtual void QueueBrowserCommands(std::int16_t slot, std::int32_t client, std::string_view items) = 0;
  virtual void SetBrowserTrigger(std::int16_t slot, std::int32_t client, std::string_view trigger) = 0;
  // A query value of the request being answered; empty without request.
  virtual std::string RequestValue(std::string_view name) = 0;
  // The request's player (the browser's current player) and what its
  // playlist record names: field 3 (the playlist name) and the playlist
  // type. Throws VbError 9 when the record has fewer than four fields.
  struct RequestPlaylist {
    std::int16_t current_player = 0;
    std::string playlist_name;
    std::string playlist_type;
  };
  virtual RequestPlaylist CurrentRequestPlaylist() = 0;
};

// The services of a player, given once.
struct PlayerServices {
  PlayerLog& log;
  const PlayerSettings& settings;
  PlayerLoop& loop;
  ProgramLauncher& launcher;
  WindowsFolder& windows;
  RemoteLink& remote;
  // The hidden form whose controls the media players drive.
  media::WMPForm& wmp_form;
  SlotRequests& slots;
  NameCleaning& names;
  PlayerScript& script;
  BrowserRequests& browser;
  // The program's link with the jukebox program, which its CDJ players share;
  // none: each CDJ player has one of its own that reaches no jukebox.
  cdj::JukeboxLink* jukebox = nullptr;
  // The xAP window of the SliMP3 players; none in a program without xAP.
  Slimp3Form* xap_window = nullptr;
  // Finds the sibling plug-in of the Audrey players; none: they have none.
  audrey::AudreyPluginFinder* audrey = nullptr;
  // Keeps what the slots, local or remote, were given beyond their players;
  // none: nothing is kept.
  KeptSlots* kept_slots = nullptr;
};

// One poll's state of a player, for its Status, Volume and Playlist devices.
struct PolledStatus {
  std::string status;           // the status word
  bool status_changed = false;  // differs from the previous poll's
  std::int32_t play_state = 0;  // the code handed to ValueChangeEvent
  bool status_event = true;     // a status change raises ValueChangeEvent
  std::int32_t volume = -1;     // percent; -1 = not known (not written)
  std::string playlist_name;
  // Only the Status device and "Any Player": no ValueChangeEvent, no Volume
  // or Playlist device (the SliMP3 players).
  bool status_only = false;
};

// What a player tells its program: its window or control came or went, and
// its polled state to publish. Every member is pure: a program states what
// each one does (StandalonePlayerHost below is the program without a host).
// What a player asks of its program is in its PlayerServices.
class PlayerListener {
 public:
  virtual ~PlayerListener() = default;

  // The window handle of the slot's player program changed (the host
  // variable scripts read it from); and the player is released. Throw what
  // the host throws.
  virtual void WindowHandleChanged(std::int16_t slot, std::int32_t handle) = 0;
  virtual void WindowHandleReleased(std::int16_t slot) = 0;

  // The number of the control a media player slot drives is published (the
  // host variable scripts read it from); and the player is released. Throw
  // what the host throws.
  virtual void MediaControlPublished(std::int16_t slot, std::int32_t control) = 0;
  virtual void MediaControlReleased(std::int16_t slot) = 0;

  // ---- Publishing a player's state (host devices, composite status, cover).
  // Status device, "Any Player", Volume and Playlist devices after a poll.
  virtual void PublishStatus(std::int16_t slot, const PolledStatus& polled) = 0;
  // A track change begins: the Playlist Status device goes on.
  virtual void PublishTrackChangeBegins(std::int16_t slot) = 0;
  // The cover of a new track is scaled for the cover frame; answers the track
  // text: the small cover image tag (none without cover), artist, " - ", title.
  virtual std::string PublishCover(const std::string& cover, const std::string& artist,
                                   const std::string& title) = 0;
  // The new track's text on the Playlist Status device and "Any Playlist",
  // both toggled.
  virtual void PublishTrackText(std::int16_t slot, const std::string& track_text) = 0;
  // No track change: a Playlist Status device that is on stays on.
  virtual void PublishTrackUnchanged(std::int16_t slot) = 0;
  // The slot holds no playlist (what it was given could not be given
  // again): no playlist device names its player.
  virtual void PublishNoPlaylist(std::int16_t slot) = 0;
};

// A program without a host (the remote server, tests): no log, no devices,
// no variables, no user script, no remote link; programs started directly
// (the slots' programs ended when it goes), waits that only sleep. Tests override what they observe.
class StandalonePlayerHost : public PlayerLog,
                             public PlayerLoop,
                             public ProgramLauncher,
                             public SlotRequests,
                             public NameCleaning,
                             public PlayerScript,
                             public BrowserRequests,
                             public PlayerListener {
 public:
  StandalonePlayerHost() = default;
  StandalonePlayerHost(const StandalonePlayerHost&) = delete;
  StandalonePlayerHost& operator=(const StandalonePlayerHost&) = delete;

  PlayerServices Services() noexcept {
    return {*this, settings, *this, *this, windows, *remote, wmp_form, *this, *this, *this, *this};
  }

  void WriteLog(std::string_view, std::string_view) override {}
  void LogError(std::string_view, const std::exception&) override {}
  void LetPendingEventsRun() override {}
  void WaitDispatching(std::int32_t milliseconds) override;
  void StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
  bool StartSlotProgram(std::int16_t slot, const std::string& program,
                        const std::vector<std::string>& arguments) override;
  bool SlotProgramRuns(std::int16_t slot) override { return slot_programs.Runs(slot); }
  std::optional<process::EndWatch> WatchSlotProgramEnd(std::int16_t slot, EventLoop& loop,
                                                       std::function<void()> ended) override {
    return slot_programs.WatchEnd(slot, loop, std::move(ended));
  }
  void AskSlotProgramToEnd(std::int16_t slot) override { slot_programs.AskToEnd(slot); }
  void EndSlotProgram(std::int16_t slot) override { slot_programs.End(slot); }
  bool KillSlotProgram(std::int16_t slot) override { return slot_programs.Kill(slot); }

  // From the slot table's first slots; the slot itself without table.
  std::int32_t OrdinalInKind(PlayerType type, std::int16_t slot) override;
  void SetUpSlotAgain(std::int16_t) override {}
  winmsg::Hwnd FindSlotWindow(std::int16_t slot) override;
  void MeetProgramLeftBehind(std::int16_t slot) override;
  std::string NoNasties(std::string_view text) override { return std::string(text); }
  std::string CleanUpCover(std::string_view) override { return "notfnd.jpg"; }
  std::optional<std::string> ScriptCurrentVolume(std::int16_t) override { return std::nullopt; }
  bool OfferToScript(std::string_view, std::string_view) override { return true; }
  std::string BrowserAddress() override { return {}; }
  std::optional<std::int32_t> BrowserClientSlot(const std::string&) override { return std::nullopt; }
  void GiveBrowserClientSlot() override {}
  void QueueBrowserCommands(std::int16_t, std::int32_t, std::string_view) override {}
  void SetBrowserTrigger(std::int16_t, std::int32_t, std::string_view) override {}
  std::string RequestValue(std::string_view) override { return {}; }
  RequestPlaylist CurrentRequestPlaylist() override { return {}; }

  void WindowHandleChanged(std::int16_t, std::int32_t) override {}
  void WindowHandleReleased(std::int16_t) override {}
  void MediaControlPublished(std::int16_t, std::int32_t) override {}
  void MediaControlReleased(std::int16_t) override {}
  void PublishStatus(std::int16_t, const PolledStatus&) override {}
  void PublishTrackChangeBegins(std::int16_t) override {}
  std::string PublishCover(const std::string&, const std::string& artist, const std::string& title) override {
    return artist + " - " + title;
  }
  void PublishTrackText(std::int16_t, const std::string&) override {}
  void PublishTrackUnchanged(std::int16_t) override {}
  void PublishNoPlaylist(std::int16_t) override {}

  PlayerSettings settings;
  media::WMPForm wmp_form;
  // The table whose players this host serves, once its owner has made it.
  const SlotTable* slot_table = nullptr;
  WindowsFolder windows;
  NoRemoteLink no_remote;
  // The link remote slots forward to; none by default.
  RemoteLink* remote = &no_remote;
  // Where the programs started for the slots are written down; empty: they are not.
  std::filesystem::path slot_programs_file;
  // The programs started for the slots, ended when the host goes.
  SlotPrograms slot_programs{[this] { return slot_programs_file; }};
};

}  // namespace kvo
