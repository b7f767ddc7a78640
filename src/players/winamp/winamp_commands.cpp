// The Winamp player: transport, volume, starting and closing Winamp, and its
// playlists, as Winamp's messages posted to its window (nothing without a
// window). A remote slot's forwarder sends these members on before they get
// here (remote_forwarder.h).

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/file_copy.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/vb_error.h"
#include "platform/winmsg/winmsg.h"
#include "players/player_services.h"
#include "players/playlist_names.h"
#include "players/winamp/winamp_format.h"
#include "players/winamp/winamp_player.h"

namespace kvo {
namespace {

constexpr int kCloseChecks = 25;
constexpr std::int32_t kCloseCheckMilliseconds = 200;
constexpr int kVolumeSteps = 10;

}  // namespace

void Winamp::PlayPlayer() {
  if (!Refuses("PlayPlayer")) PostCommand(winamp::kCmdPlay);
}
void Winamp::PausePlayer() {
  if (!Refuses("PausePlayer")) PostCommand(winamp::kCmdPause);
}
void Winamp::StopPlayer() {
  if (!Refuses("StopPlayer")) PostCommand(winamp::kCmdStop);
}
void Winamp::NextTrack() {
  if (!Refuses("NextTrack")) PostCommand(winamp::kCmdNext);
}
void Winamp::PrevTrack() {
  if (!Refuses("PrevTrack")) PostCommand(winamp::kCmdPrevious);
}
void Winamp::ShufflePlaylist() {
  if (!Refuses("ShufflePlaylist")) PostCommand(winamp::kCmdShuffle);
}
void Winamp::LoopPlaylist() {
  if (!Refuses("LoopPlaylist")) PostCommand(winamp::kCmdRepeat);
}

void Winamp::VolumeUp() {
  if (Refuses("VolumeUp")) return;
  for (int i = 0; i < kVolumeSteps && Handle() != 0; ++i) PostCommand(winamp::kCmdVolumeUp);
}

void Winamp::VolumeDown() {
  if (Refuses("VolumeDown")) return;
  for (int i = 0; i < kVolumeSteps && Handle() != 0; ++i) PostCommand(winamp::kCmdVolumeDown);
}

// Winamp pauses, or resumes when paused.
void Winamp::PlayerMuteToggle() { Self().PausePlayer(); }

// The server starts playback by Winamp's own message; the plug-in presses play.
void Winamp::PlayPlaylist() {
  if (Refuses("PlayPlaylist")) return;
  if (services_.settings.gServerBuild) return PostUser(winamp::kUserStartPlayback, 0);
  PlayPlayer();
}

void Winamp::ClearPlaylist() {
  if (!Refuses("ClearPlaylist")) PostUser(winamp::kUserClearPlaylist, 0);
}

void Winamp::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  if (Refuses("PlayPlaylistItem")) return;
  PostUser(winamp::kUserSetPosition, iPlaylistIndex - 1 < 0 ? 0 : iPlaylistIndex - 1);
  StopPlayer();
  PlayPlayer();
}

void Winamp::SetVolume(std::int16_t VolumeLevel) {
  if (Refuses("SetVolume") || Handle() == 0) return;
  const std::int32_t target = VolumeLevel > 100 ? 100 : VolumeLevel < 0 ? 0
                                                                        : VolumeLevel;
  const int steps = std::abs(volume_ - target);
  const bool up = volume_ <= target;  // chosen once, from the last poll's volume
  for (int i = 0; i < steps; ++i) {
    PostCommand(up ? winamp::kCmdVolumeUp : winamp::kCmdVolumeDown);
    const std::optional<std::int32_t> percent = AskVolumePercent();
    if (!percent) break;  // no answer: the next poll reads the volume
    volume_ = *percent;
    services_.loop.LetPendingEventsRun();
    if (up ? volume_ >= target : volume_ <= target) break;
  }
}

// ---- Starting and closing Winamp.

// One program per slot: while the program started earlier for the slot runs
// (its window not attached yet), none is started.
void Winamp::StartWinamp(const std::string& playlist_file) {
  program_gone_ = false;
  services_.launcher.StartSlotProgram(index(), ExecutableFile(), winamp::WinampArguments(index(), playlist_file));
}

void Winamp::UnloadPlayer() {
  const std::string trap = Name() + " UnloadPlayer";
  if (Handle() != 0) {
    services_.log.Trap(trap, [&] { PostCommand(winamp::kCmdClose); });
    services_.log.Trap(trap, [&] {
      // A window that does not answer is not waited for: its program is ended below.
      for (int check = 0; check < kCloseChecks && Answering(); ++check) {
        if (!services_.windows.Get().IsWindow(Handle())) {
          ForgetWindow();
          return;
        }
        services_.loop.WaitDispatching(kCloseCheckMilliseconds);
      }
      // Still open after five seconds: the handle stays.
    });
  }
  // The program started for the slot ends too: one that closed its window
  // is collected, one whose window never came or would not close is ended.
  // One whose window does not answer is hung: it is killed at once, as it
  // would not end when asked (one log line).
  services_.log.Trap(trap, [&] {
    if (Handle() == 0 || Answering()) return services_.launcher.EndSlotProgram(index());
    const std::int32_t window = Handle();
    if (!services_.launcher.KillSlotProgram(index())) return;
    ForgetWindow();
    services_.log.WriteLog("kvoMusic", Name() + " window " + std::to_string(window) +
                                           " did not answer: its Winamp program was ended");
  });
}

void Winamp::LoadPlayer() {
  const std::string trap = Name() + " LoadPlayer";
  services_.log.Trap(trap, [&] { services_.slots.SetUpSlotAgain(index()); });
  if (services_.settings.gServerBuild) services_.log.ProgramLog("Loading Winamp Handle " + std::to_string(Handle()));
  services_.log.Trap(trap, [&] {
    if (Handle() != 0) return;
    StartWinamp({});
    services_.slots.SetUpSlotAgain(index());
  });
  // Without a window Winamp cannot be asked to write its playlist, and the
  // file beside it is an earlier run's: the record set stays empty until the
  // window attaches and Winamp writes the file afresh.
  const bool attached = Handle() != 0;
  if (attached) {
    services_.log.Trap(trap, [&] {
      SendUser(winamp::kUserWritePlaylist, 0);
      services_.loop.LetPendingEventsRun();
    });
  }
  services_.log.Trap(trap, [&] { tracks_.CreateRecordset(); });
  if (attached) {
    services_.log.Trap(trap, [&] {
      LoadWinampPlaylist(winamp::WinampPlaylistFile(LocalFormOfPath(ExecutableFile(), services_.settings.gLocalComputer)));
    });
  }
  services_.log.Trap(trap, [&] {
    if (status_ == "playing") PlayPlayer();
  });
}

// ---- Playlists.

void Winamp::LoadPlaylist(const std::string& sPlaylistName) {
  if (!AcceptPlaylistName(*this, services_.log, "LoadPlaylist", sPlaylistName)) return;
  const std::string trap = Name() + " LoadPlaylist";
  // The file is looked for before anything changes: a missing one leaves
  // what plays playing, and the caller hears why.
  const std::string folder = LocalFormOfPath(services_.settings.PlaylistPath2, services_.settings.gLocalComputer);
  const std::optional<std::string> found = PlaylistFileIn(folder, sPlaylistName);
  if (!found) {
    throw VbError(kErrFileNotFound, "the playlist file " + folder + sPlaylistName + " is missing; nothing was loaded");
  }
  const std::string file = folder + *found;
  services_.log.Trap(trap, [&] { UnloadPlayer(); });
  services_.log.Trap(trap, [&] { playlist_name_ = ReplaceAll(*found, PlaylistType(), ""); });
  services_.log.Trap(trap, [&] {
    StartWinamp(file);
    if (services_.settings.gServerBuild) {
      services_.log.ProgramLog("Loading Winamp Executable " + ExecutableFile() + "  ,Playlist " + file);
    }
  });
  services_.log.Trap(trap, [&] { services_.slots.SetUpSlotAgain(index()); });
  services_.log.Trap(trap, [&] { LoadWinampPlaylist(file); });
}

void Winamp::RemotePlaylistLoaded(const std::string& sPlaylistName) {
  playlist_name_ = ReplaceAll(sPlaylistName, PlaylistType(), "");
}

void Winamp::LoadWinampPlaylist(const std::filesystem::path& file) {
  services_.log.Trap(Name() + " LoadWinampPlaylist ", [&] {
    tracks_.Load(file, services_.settings.gDebugMode);
  });
}

void Winamp::SavePlaylist(const std::string& sFileName) {
  if (!AcceptPlaylistName(*this, services_.log, "SavePlaylist", sFileName) || Refuses("SavePlaylist")) {
    return;
  }
  const std::string trap = Name() + " SavePlaylist";
  // Winamp answers once winamp.m3u is written, so the copy below finds it whole.
  services_.log.Trap(trap, [&] {
    if (Handle() == 0) return;
    SendUser(winamp::kUserWritePlaylist, 0);
    services_.loop.LetPendingEventsRun();
  });
  services_.log.Trap(trap, [&] {
    // As this computer opens them: on kvoMusicServer the program path names
    // the server's own computer.
    const std::string& here = services_.settings.gLocalComputer;
    const std::filesystem::path target = LocalFormOfPath(services_.settings.PlaylistPath2 + sFileName, here);
    const std::filesystem::path source = winamp::WinampPlaylistFile(LocalFormOfPath(ExecutableFile(), here));
    if (std::filesystem::exists(source)) {
      CopyFileWhole(source, target);
    } else {
      services_.log.WriteLog("kvoMusic",
                             "Unable to Save Playlist " + sFileName + " because winamp.m3u was not created by Winamp");
    }
  });
}

}  // namespace kvo
