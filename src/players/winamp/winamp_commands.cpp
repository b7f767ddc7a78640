// The Winamp player: transport, volume, starting and closing Winamp, and its
// playlists. A local player posts Winamp's messages (nothing without a
// window); a remote one forwards the member by name.

#include <cstdlib>
#include <filesystem>

#include "common/text.h"
#include "platform/winmsg/winmsg.h"
#include "players/player_context.h"
#include "players/winamp/winamp_format.h"
#include "players/winamp/winamp_player.h"

namespace kvo {
namespace {

constexpr int kCloseChecks = 25;
constexpr std::int32_t kCloseCheckMilliseconds = 200;
constexpr int kVolumeSteps = 10;

}  // namespace

void Winamp::PlayPlayer() { remote_ ? Forward("PlayPlayer") : PostCommand(winamp::kCmdPlay); }
void Winamp::PausePlayer() { remote_ ? Forward("PausePlayer") : PostCommand(winamp::kCmdPause); }
void Winamp::StopPlayer() { remote_ ? Forward("StopPlayer") : PostCommand(winamp::kCmdStop); }
void Winamp::NextTrack() { remote_ ? Forward("NextTrack") : PostCommand(winamp::kCmdNext); }
void Winamp::PrevTrack() { remote_ ? Forward("PrevTrack") : PostCommand(winamp::kCmdPrevious); }
void Winamp::ShufflePlaylist() { remote_ ? Forward("ShufflePlaylist") : PostCommand(winamp::kCmdShuffle); }
void Winamp::LoopPlaylist() { remote_ ? Forward("LoopPlaylist") : PostCommand(winamp::kCmdRepeat); }

void Winamp::VolumeUp() {
  if (remote_) return Forward("VolumeUp");
  for (int i = 0; i < kVolumeSteps && Handle() != 0; ++i) PostCommand(winamp::kCmdVolumeUp);
}

void Winamp::VolumeDown() {
  if (remote_) return Forward("VolumeDown");
  for (int i = 0; i < kVolumeSteps && Handle() != 0; ++i) PostCommand(winamp::kCmdVolumeDown);
}

// Winamp pauses, or resumes when paused.
void Winamp::PlayerMuteToggle() { PausePlayer(); }

void Winamp::PlayPlaylist() { remote_ ? Forward("PlayPlaylist") : PlayPlayer(); }

void Winamp::ClearPlaylist() { remote_ ? Forward("ClearPlaylist") : PostUser(winamp::kUserClearPlaylist, 0); }

void Winamp::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  if (remote_) return ForwardWith("PlayPlaylistItem", std::to_string(iPlaylistIndex));
  PostUser(winamp::kUserSetPosition, iPlaylistIndex - 1 < 0 ? 0 : iPlaylistIndex - 1);
  StopPlayer();
  PlayPlayer();
}

void Winamp::SetVolume(std::int16_t VolumeLevel) {
  if (Handle() == 0) return;
  const std::int32_t target = VolumeLevel > 100 ? 100 : VolumeLevel < 0 ? 0 : VolumeLevel;
  const int steps = std::abs(volume_ - target);
  const bool up = volume_ <= target;  // chosen once, from the last poll's volume
  for (int i = 0; i < steps; ++i) {
    PostCommand(up ? winamp::kCmdVolumeUp : winamp::kCmdVolumeDown);
    volume_ = AskVolumePercent();
    context_.LetPendingEventsRun();
    if (up ? volume_ >= target : volume_ <= target) break;
  }
}

Variant Winamp::PlaylistAddTop(const std::string& filename) {
  if (remote_) ForwardWith("PlaylistAddTop", filename);
  return {};
}

Variant Winamp::PlaylistAddBottom(const std::string& filename) {
  if (remote_) ForwardWith("PlaylistAddBottom", filename);
  return {};
}

Variant Winamp::PlaylistAddNext(const std::string& filename) {
  if (remote_) ForwardWith("PlaylistAddNext", filename);
  return {};
}

void Winamp::Search(const std::string& sQuery) {
  if (remote_) ForwardWith("Search", sQuery);
}

// ---- Starting and closing Winamp.

void Winamp::StartWinamp(const std::string& playlist_file) {
  context_.StartProgram(ExecutableFile(), winamp::WinampArguments(index(), playlist_file));
}

void Winamp::UnloadPlayer() {
  if (remote_) return Forward("UnloadPlayer");
  const std::string trap = Name() + " UnloadPlayer";
  if (Handle() == 0) return;
  Trapped(trap, [&] { PostCommand(winamp::kCmdClose); });
  Trapped(trap, [&] {
    for (int check = 0; check < kCloseChecks; ++check) {
      if (!context_.Windows().IsWindow(Handle())) {
        BasicPlayer::SetHandle(0);
        return;
      }
      context_.WaitDispatching(kCloseCheckMilliseconds);
    }
    // Still open after five seconds: the handle stays.
  });
}

void Winamp::LoadPlayer() {
  if (remote_) {
    context_.Remote().RemoteConnect(index());
    return Forward("LoadPlayer");
  }
  const std::string trap = Name() + " LoadPlayer";
  Trapped(trap, [&] { context_.GetWinampName(index()); });
  Trapped(trap, [&] {
    if (Handle() != 0) return;
    StartWinamp({});
    context_.GetWinampName(index());
  });
  Trapped(trap, [&] {
    SendUser(winamp::kUserWritePlaylist, 0);
    context_.LetPendingEventsRun();
  });
  Trapped(trap, [&] { CreatePlaylistRecordset(playlist_, dictionary_); });
  Trapped(trap, [&] { LoadWinampPlaylist(winamp::WinampPlaylistFile(ExecutableFile())); });
  Trapped(trap, [&] {
    if (status_ == "playing") PlayPlayer();
  });
}

// ---- Playlists.

void Winamp::LoadPlaylist(const std::string& sPlaylistName) {
  if (!winamp::IsSafePlaylistName(sPlaylistName)) {
    context_.WriteLog("kvoMusic", Name() + " LoadPlaylist refused the playlist name " +
                                      winamp::PrintableName(sPlaylistName));
    return;
  }
  if (remote_) {
    context_.Remote().RemoteConnect(index());
    return ForwardWith("LoadPlaylist", sPlaylistName);
  }
  const std::string trap = Name() + " LoadPlaylist";
  std::string file;
  Trapped(trap, [&] { UnloadPlayer(); });
  Trapped(trap, [&] { file = context_.Settings().PlaylistPath2 + sPlaylistName; });
  Trapped(trap, [&] { playlist_name_ = ReplaceAll(sPlaylistName, PlaylistType(), ""); });
  Trapped(trap, [&] {
    std::error_code error;
    StartWinamp(std::filesystem::exists(file, error) ? file : std::string());
  });
  Trapped(trap, [&] { context_.GetWinampName(index()); });
  Trapped(trap, [&] { LoadWinampPlaylist(file); });
}

void Winamp::LoadWinampPlaylist(const std::filesystem::path& file) {
  Trapped(Name() + " LoadWinampPlaylist ", [&] {
    listing_ = LoadM3uPlaylist(file, playlist_, dictionary_, ReaderHooks());
    playlist_.ClearFilter();
    playlist_.Sort({{"ID"}});
    highest_id_ = 0;
    if (playlist_.RecordCount() > 0) {
      playlist_.MoveLast();
      highest_id_ = static_cast<std::int32_t>(playlist_.Get("ID").AsInt());
    }
  });
  previous_position_ = -1;  // the next poll reports a track change
}

M3uReaderHooks Winamp::ReaderHooks() {
  M3uReaderHooks hooks;
  hooks.no_nasties = [this](std::string_view text) { return context_.NoNasties(text); };
  hooks.write_log = [this](std::string_view source, std::string_view message) { context_.WriteLog(source, message); };
  hooks.log_error = [this](std::string_view message, const std::exception& error) {
    context_.LogError(message, error);
  };
  hooks.debug_mode = context_.Settings().gDebugMode;
  return hooks;
}

void Winamp::SavePlaylist(const std::string& sFileName) {
  if (!winamp::IsSafePlaylistName(sFileName)) {
    context_.WriteLog("kvoMusic",
                      Name() + " SavePlaylist refused the playlist name " + winamp::PrintableName(sFileName));
    return;
  }
  if (remote_) return ForwardWith("SavePlaylist", sFileName);
  const std::string trap = Name() + " SavePlaylist";
  // Winamp answers once winamp.m3u is written, so the copy below finds it whole.
  Trapped(trap, [&] {
    if (Handle() == 0) return;
    SendUser(winamp::kUserWritePlaylist, 0);
    context_.LetPendingEventsRun();
  });
  Trapped(trap, [&] {
    const std::filesystem::path target = context_.Settings().PlaylistPath2 + sFileName;
    const std::filesystem::path source = winamp::WinampPlaylistFile(ExecutableFile());
    if (std::filesystem::exists(source)) {
      if (std::filesystem::exists(target)) std::filesystem::remove(target);
      std::filesystem::copy_file(source, target);
    } else {
      context_.WriteLog("kvoMusic",
                        "Unable to Save Playlist " + sFileName + " because winamp.m3u was not created by Winamp");
    }
  });
}

}  // namespace kvo
