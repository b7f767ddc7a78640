// The Winamp player: transport, volume, starting and closing Winamp, and its
// playlists, as Winamp's messages posted to its window (nothing without a
// window). A remote slot's forwarder sends these members on before they get
// here (remote_forwarder.h).

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>

#include "common/file_copy.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/vb_error.h"
#include "platform/winmsg/winmsg.h"
#include "players/playable_tracks.h"
#include "players/player_services.h"
#include "players/playlist_names.h"
#include "players/playlist_read.h"
#include "players/status_records.h"
#include "players/winamp/winamp_format.h"
#include "players/winamp/winamp_player.h"
#include "players/winamp/winamp_wait.h"
#include "remote_protocol/members.h"

namespace kvo {
namespace {

constexpr int kVolumeSteps = 10;

}  // namespace

void Winamp::PlayPlayer() {
  Call(remote::MemberNamed("PlayPlayer"), [this] { PostCommand(winamp::kCmdPlay); });
}
void Winamp::PausePlayer() {
  Call(remote::MemberNamed("PausePlayer"), [this] { PostCommand(winamp::kCmdPause); });
}
void Winamp::StopPlayer() {
  Call(remote::MemberNamed("StopPlayer"), [this] { PostCommand(winamp::kCmdStop); });
}
void Winamp::NextTrack() {
  Call(remote::MemberNamed("NextTrack"), [this] { PostCommand(winamp::kCmdNext); });
}
void Winamp::PrevTrack() {
  Call(remote::MemberNamed("PrevTrack"), [this] { PostCommand(winamp::kCmdPrevious); });
}
void Winamp::ShufflePlaylist() {
  Call(remote::MemberNamed("ShufflePlaylist"), [this] { PostCommand(winamp::kCmdShuffle); });
}
void Winamp::LoopPlaylist() {
  Call(remote::MemberNamed("LoopPlaylist"), [this] { PostCommand(winamp::kCmdRepeat); });
}

void Winamp::VolumeUp() {
  Call(remote::MemberNamed("VolumeUp"), [this] {
    for (int i = 0; i < kVolumeSteps && Handle() != 0; ++i) PostCommand(winamp::kCmdVolumeUp);
  });
}

void Winamp::VolumeDown() {
  Call(remote::MemberNamed("VolumeDown"), [this] {
    for (int i = 0; i < kVolumeSteps && Handle() != 0; ++i) PostCommand(winamp::kCmdVolumeDown);
  });
}

// Winamp pauses, or resumes when paused.
void Winamp::PlayerMuteToggle() { Self().PausePlayer(); }

// The server starts playback by Winamp's own message; the plug-in presses play.
void Winamp::PlayPlaylist() {
  Call(remote::MemberNamed("PlayPlaylist"), [this] {
    if (services_.settings.gServerBuild) return PostUser(winamp::kUserStartPlayback, 0);
    PostCommand(winamp::kCmdPlay);
  });
}

void Winamp::ClearPlaylist() {
  Call(remote::MemberNamed("ClearPlaylist"), [this] { PostUser(winamp::kUserClearPlaylist, 0); });
}

// The position, then stop and play.
void Winamp::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  Call(remote::MemberNamed("PlayPlaylistItem"), [this, iPlaylistIndex] {
    PostUser(winamp::kUserSetPosition, iPlaylistIndex - 1 < 0 ? 0 : iPlaylistIndex - 1);
    PostCommand(winamp::kCmdStop);
    PostCommand(winamp::kCmdPlay);
  });
}

// Steps from the last poll's volume towards the level, Winamp asked for its
// volume after each step.
void Winamp::SetVolume(std::int16_t VolumeLevel) {
  Call("SetVolume", [this, VolumeLevel] {
    if (Handle() == 0) return;
    const std::int32_t target = VolumeLevel > 100 ? 100 : VolumeLevel < 0 ? 0
                                                                          : VolumeLevel;
    const bool up = volume_ <= target;  // chosen once, from the last poll's volume
    ScheduleVolumeStep(target, up, std::abs(volume_ - target));
  });
}

void Winamp::ScheduleVolumeStep(std::int32_t target, bool up, int steps_left) {
  if (steps_left <= 0 || Handle() == 0) return;
  PostCommand(up ? winamp::kCmdVolumeUp : winamp::kCmdVolumeDown);
  Ask(winamp::kUserVolume, winamp::kAskVolume, [this, target, up, steps_left](std::optional<std::int64_t> volume) {
    if (!volume) return;  // no answer: the next poll reads the volume
    volume_ = winamp::VolumePercent(*volume);
    services_.loop.LetPendingEventsRun();
    if (up ? volume_ >= target : volume_ <= target) return;
    ScheduleVolumeStep(target, up, steps_left - 1);
  });
}

// ---- Starting and closing Winamp.

void Winamp::UnloadPlayer() {
  Call(remote::MemberNamed("UnloadPlayer"), [this] { CloseWinamp([] {}); });
}

void Winamp::LoadPlayer() {
  Call(remote::MemberNamed("LoadPlayer"), [this] {
    const std::string trap = Name() + " LoadPlayer";
    services_.log.Trap(trap, [&] { services_.slots.SetUpSlotAgain(index()); });
    if (services_.settings.gServerBuild) services_.log.ProgramLog("Loading Winamp Handle " + std::to_string(Handle()));
    if (Handle() == 0) {
      // Without a window Winamp cannot be asked to write its playlist, and
      // the file beside it is an earlier run's: the record set reads the
      // file Winamp writes once its window came.
      services_.log.Trap(trap, [&] { tracks_.CreateRecordset(); });
      services_.log.Trap(trap, [&] { StartWinamp({}, [](bool) {}); });
      return;
    }
    Ask(winamp::kUserWritePlaylist, 0, [this, trap](std::optional<std::int64_t>) {
      services_.loop.LetPendingEventsRun();
      services_.log.Trap(trap, [&] { tracks_.CreateRecordset(); });
      services_.log.Trap(trap, [&] {
        LoadWinampPlaylist(winamp::WinampPlaylistFile(LocalFormOfPath(ExecutableFile(), services_.settings.gLocalComputer)));
      });
      services_.log.Trap(trap, [&] {
        if (status_ == "playing") PostCommand(winamp::kCmdPlay);
      });
    });
  });
}

// ---- Playlists.

void Winamp::LoadPlaylist(const std::string& sPlaylistName) { Load(sPlaylistName, std::nullopt); }

void Winamp::LoadFoundPlaylist(const PlaylistFound& found) {
  // A list whose rest no door checked is checked here.
  if (found.rest_to_check) CheckTheRest(found);
  Load(found.file_name, std::nullopt, found.file);
}

void Winamp::LoadPlaylistAt(const PlaylistFound& found, std::int16_t item, std::string_view status) {
  Load(found.file_name, Placement{item, std::string(status)}, found.file);
}

void Winamp::Load(const std::string& sPlaylistName, std::optional<Placement> placement,
                  std::shared_ptr<PlaylistFile> found_file) {
  if (!AcceptPlaylistName(*this, services_.log, "LoadPlaylist", sPlaylistName)) return;
  // The file is found and its items checked before anything changes: one
  // that is missing, unreadable or holds nothing to play (no track it names
  // is there) leaves what plays playing, and the caller hears why. The rest of a long one is read with
  // its entries, apart from the host thread.
  const std::string folder = LocalFormOfPath(services_.settings.PlaylistPath2, services_.settings.gLocalComputer);
  if (const std::optional<std::string> why = ProgramCannotStart()) {
    throw VbError(kErrFileNotFound, Name() + " cannot load " + sPlaylistName + ": " + *why + "; nothing was loaded");
  }
  PlaylistFound found =
      found_file != nullptr ? PlaylistFound{sPlaylistName, std::move(found_file), {}}
                            : FindPlaylistIn(folder, sPlaylistName, TracksItPlays(Type(), folder));
  // The Winamp that plays closes first: the new playlist plays once it has,
  // in a Winamp started with it; the slot's list is what was read. One put
  // in place starts without it, and is given it then.
  Call(remote::MemberNamed("LoadPlaylist"),
       [this, file = folder + found.file_name, name = found.file_name, read = found.file, placement] {
         CloseWinamp([this, file, name, read, placement] {
           const std::string trap = Name() + " LoadPlaylist";
           services_.log.Trap(trap, [&] { playlist_name_ = ReplaceAll(name, PlaylistType(), ""); });
           services_.log.Trap(trap, [&] { tracks_.LoadFile(read, services_.settings.gDebugMode); });
           bool started = false;
           services_.log.Trap(trap, [&] {
             if (services_.settings.gServerBuild) {
               services_.log.ProgramLog("Loading Winamp Executable " + ExecutableFile() + "  ,Playlist " + file);
             }
             StartWinamp(placement ? std::string() : file, [this, file, placement, trap](bool came) {
               starting_for_.reset();
               if (came && placement) services_.log.Trap(trap, [&] { Place(file, *placement); });
               LoadEnded(came);
             });
             // (Its window came at once: the load is over.)
             if (Waiting()) starting_for_ = name;
             started = true;
           });
           if (!started) LoadEnded(false);
         });
       });
}

std::optional<Player::LoadTakenBack> Winamp::LoadToTakeBack(const PlaylistFound& newer) {
  if (!starting_for_ || wait_ == nullptr || wait_->what != Awaited::kWindow) return std::nullopt;
  // The newer load is taken only when it loads: one refused leaves this one to play.
  if (newer.rest_to_check) return std::nullopt;
  if (newer.file == nullptr) {
    if (!IsSafePlaylistName(newer.file_name)) return std::nullopt;
    const std::string folder = LocalFormOfPath(services_.settings.PlaylistPath2, services_.settings.gLocalComputer);
    try {
      if (FindPlaylistIn(folder, newer.file_name, TracksItPlays(Type(), folder), kCheckedOnTheHostThread)
              .rest_to_check) {
        return std::nullopt;
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return LoadTakenBack{*starting_for_};
}

void Winamp::TakeBackLoad() {
  if (!starting_for_) return;
  starting_for_.reset();
  // Its window, and what its load does then, are no longer waited for.
  wait_.reset();
  program_gone_ = true;
  EndProgram([] {});
}

void Winamp::Place(const std::string& file, const Placement& placement) {
  // Messages that go out one after another, with no poll between them: a
  // Winamp handles them in their order, and answers the next poll there.
  const winmsg::Desktop& windows = services_.windows.Get();
  const auto post = [&](std::uint32_t message, std::int64_t wparam, std::int64_t lparam, std::string data = {}) {
    windows.PostMessage(Handle(), {message, wparam, lparam, std::move(data)});
  };
  post(winmsg::kWmUser, 0, winamp::kUserClearPlaylist);
  post(winmsg::kWmCopyData, 0, winamp::kCopyPlayFile, file);
  post(winmsg::kWmUser, std::max(placement.item - 1, 0), winamp::kUserSetPosition);
  if (placement.status != kStatusStopped) post(winmsg::kWmCommand, winamp::kCmdPlay, 0);
  if (placement.status == kStatusPaused) post(winmsg::kWmCommand, winamp::kCmdPause, 0);
  services_.loop.LetPendingEventsRun();
}

void Winamp::RemotePlaylistLoaded(const std::string& sPlaylistName) {
  playlist_name_ = ReplaceAll(sPlaylistName, PlaylistType(), "");
  if (IsRemote()) return;
  // The program that ran on plays it: its tracks are read, nothing is sent.
  const std::string folder = LocalFormOfPath(services_.settings.PlaylistPath2, services_.settings.gLocalComputer);
  // One that cannot be read leaves its list as it was.
  std::optional<PlaylistFound> found;
  try {
    found = FindPlaylistIn(folder, sPlaylistName);
  } catch (const VbError&) {
    return;
  }
  services_.log.Trap(Name() + " LoadWinampPlaylist ", [&] { tracks_.LoadFile(found->file, services_.settings.gDebugMode); });
}

void Winamp::LoadWinampPlaylist(const std::filesystem::path& file) {
  services_.log.Trap(Name() + " LoadWinampPlaylist ", [&] {
    tracks_.Load(file, services_.settings.gDebugMode);
  });
}

void Winamp::SavePlaylist(const std::string& sFileName) {
  if (!AcceptPlaylistName(*this, services_.log, "SavePlaylist", sFileName)) return;
  Call(remote::MemberNamed("SavePlaylist"), [this, sFileName] {
    const std::string trap = Name() + " SavePlaylist";
    const auto copy = [this, sFileName, trap] {
      services_.log.Trap(trap, [&] {
        // As this computer opens them: on kvoMusicServer the program path
        // names the server's own computer.
        const std::string& here = services_.settings.gLocalComputer;
        const std::filesystem::path target = LocalFormOfPath(services_.settings.PlaylistPath2 + sFileName, here);
        const std::filesystem::path source = winamp::WinampPlaylistFile(LocalFormOfPath(ExecutableFile(), here));
        if (std::filesystem::exists(source)) {
          CopyFileWhole(source, target);
        } else {
          services_.log.WriteLog(
              "kvoMusic", "Unable to Save Playlist " + sFileName + " because winamp.m3u was not created by Winamp");
        }
      });
    };
    if (Handle() == 0) return copy();
    // Winamp answers once winamp.m3u is written, so the copy finds it whole.
    Ask(winamp::kUserWritePlaylist, 0, [this, copy](std::optional<std::int64_t>) {
      services_.loop.LetPendingEventsRun();
      copy();
    });
  });
}

}  // namespace kvo
