#pragma once

// What a player asks of the program that holds it. The program's state object
// implements it and outlives its players; the players never include anything
// of the folders above them.
//
// Every member but ScriptCurrentVolume has a harmless default (no host: no
// log, no devices, no variables; programs started directly; the default
// windows folder), so a program that has no host (the remote server, tests)
// overrides only what it has.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::winmsg {
class Desktop;
}

namespace kvo {

// The remote player link as a player's remote branch uses it: frames queued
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
};

// A link that reaches no server: nothing is sent, every send answers false.
class NoRemoteLink final : public RemoteLink {
 public:
  bool RemoteCommand(std::int16_t, const std::string&) override { return false; }
  bool RemoteSend(std::int16_t, const std::string&) override { return false; }
  void RemoteConnect(std::int16_t) override {}
};

// The settings a player reads, as the program holds them now.
struct PlayerSettings {
  std::string gLocalComputer;     // this computer's name in capitals
  std::string gLibraryDatabase;   // the library database file; empty: none
  std::string PlaylistPath2;      // the .m3u playlist folder, ending in "/"
  std::string gAppPath;           // the host folder
  std::string coverPath;          // web path of the covers, "/" at both ends
  std::string gEOT = std::string(1, '\x04');
  std::int16_t gFirstWinamp = -1;
  bool gDebugMode = false;
};

// One poll's state of a player, for its Status, Volume and Playlist devices.
struct PolledStatus {
  std::string status;          // the status word
  bool status_changed = false; // differs from the previous poll's
  std::int32_t play_state = 0; // the code handed to ValueChangeEvent
  std::int32_t volume = -1;    // percent; -1 = not known (not written)
  std::string playlist_name;
};

class PlayerContext {
 public:
  virtual ~PlayerContext() = default;

  // When scripting is on: the answer of the user-script procedure
  // "GetCurrentVolume" run with the slot number, as text. nullopt when
  // scripting is off. Throws what the script bridge throws.
  virtual std::optional<std::string> ScriptCurrentVolume(std::int16_t slot) = 0;

  // ---- Settings, log.
  virtual PlayerSettings Settings() { return {}; }
  // One log line (source "kvoMusic" or "kvoMusic Debug").
  virtual void WriteLog(std::string_view /*source*/, std::string_view /*message*/) {}
  // A trapped failure: `message` with the error's line and text appended.
  virtual void LogError(std::string_view /*message*/, const std::exception& /*error*/) {}

  // ---- Host variables (the Winamp window handles scripts can read).
  virtual void CreateVar(std::string_view /*name*/) {}
  virtual void SaveVar(std::string_view /*name*/, std::int32_t /*value*/) {}
  virtual void DeleteVar(std::string_view /*name*/) {}

  // ---- The thread's events.
  // Lets pending events run once (timer ticks, socket events, host calls).
  virtual void LetPendingEventsRun() {}
  // Waits that long while only messages sent to the thread are handled.
  virtual void WaitDispatching(std::int32_t milliseconds);

  // ---- Programs and windows.
  // Starts a program with an argument vector, without waiting and without a
  // shell. Throws when it cannot be started.
  virtual void StartProgram(const std::string& program, const std::vector<std::string>& arguments);
  // The windows folder the player programs open their windows in.
  virtual winmsg::Desktop Windows();
  // Sets up the Winamp slot again and attaches its window when one runs.
  virtual void GetWinampName(std::int16_t /*slot*/) {}

  // ---- The remote link of remote players.
  virtual RemoteLink& Remote();

  // ---- Publishing a player's state (host devices, composite status, cover).
  // Status device, "Any Player", Volume and Playlist devices after a poll.
  virtual void PublishStatus(std::int16_t /*slot*/, const PolledStatus& /*polled*/) {}
  // A track change begins: the Playlist Status device goes on.
  virtual void PublishTrackChangeBegins(std::int16_t /*slot*/) {}
  // The cover of a new track is scaled for the cover frame; answers the track
  // text: the small cover image tag (none without cover), artist, " - ", title.
  virtual std::string PublishCover(const std::string& /*cover*/, const std::string& artist, const std::string& title) {
    return artist + " - " + title;
  }
  // The new track's text on the Playlist Status device and "Any Playlist",
  // both toggled.
  virtual void PublishTrackText(std::int16_t /*slot*/, const std::string& /*track_text*/) {}
  // No track change: a Playlist Status device that is on stays on.
  virtual void PublishTrackUnchanged(std::int16_t /*slot*/) {}
  // The cover file name made of an album, track or file text.
  virtual std::string CleanUpCover(std::string_view /*text*/) { return "notfnd.jpg"; }

  // ---- Names.
  // The shared name cleaner applied to names the pages show.
  virtual std::string NoNasties(std::string_view text) { return std::string(text); }
};

// A context without a user script (the remote server, tests).
class NoScriptPlayerContext final : public PlayerContext {
 public:
  std::optional<std::string> ScriptCurrentVolume(std::int16_t) override { return std::nullopt; }
};

}  // namespace kvo
