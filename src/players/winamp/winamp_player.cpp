// The Winamp player: construction and destruction, properties and window
// messages.

#include "players/winamp/winamp_player.h"

#include <utility>

#include <filesystem>

#include "common/path_text.h"
#include "platform/db/database.h"
#include "platform/winmsg/winmsg.h"
#include "players/winamp/winamp_format.h"
#include "players/winamp/winamp_wait.h"

namespace kvo {

Winamp::Winamp(const PlayerServices& services, PlayerListener& listener)
    : BasicPlayer(PlayerType::Winamp, ".m3u", 0, &services.log),
      services_(services),
      listener_(listener),
      tracks_(*this, services_, listener) {
  tracks_.OpenLibrary();
  tracks_.CreateRecordset();
}

Winamp::~Winamp() {
  // Each step as the release runs it; a failure ends the sequence.
  try {
    tracks_.database.reset();
    tracks_.rows = db::RecordSet();
    listener_.WindowHandleReleased(index());
    tracks_.dictionary.clear();
    if (services_.settings.gServerBuild) {
      services_.log.ProgramLog("Closing Handle " + std::to_string(Handle()) + " for Player " + std::to_string(index()));
    }
    if (Handle() != 0) {
      services_.windows.Get().PostMessage(Handle(), winmsg::kWmCommand, winamp::kCmdClose, 0);
      services_.loop.LetPendingEventsRun();
    }
  } catch (const std::exception& error) {
    services_.log.LogError(Name() + " Terminate", error);
  } catch (...) {
  }
}

void Winamp::SetHandle(std::int32_t value) {
  BasicPlayer::SetHandle(value);
  if (value != 0) program_gone_ = false;
  if (value != 0 && std::exchange(start_hung_, false)) {
    services_.log.WriteLog("kvoMusic", Name() + " window " + std::to_string(value) + " answers again");
  }
  try {
    listener_.WindowHandleChanged(index(), value);
  } catch (const std::exception& error) {
    services_.log.LogError("Winamp Handle", error);
  }
  // A window awaited is read once the wait for it ends.
  if (value != 0 && !IsRemote() && wait_ == nullptr) {
    services_.log.Trap(Name() + " SetHandle", [&] { ReadPlaylistOfAttachedWinamp(); });
  }
}

// A window attached while the record set is empty and no playlist is being
// read into it (a Winamp that ran before the player, or one whose window
// came after its start asked for the playlist): Winamp writes its playlist,
// the record set reads it, and the next poll publishes the current track.
void Winamp::ReadPlaylistOfAttachedWinamp() {
  // A playlist being read (the one the Winamp just started was given) is
  // the one it plays.
  if (tracks_.Reading()) return;
  tracks_.rows.ClearFilter();
  if (tracks_.rows.RecordCount() > 0) return;
  Ask(winamp::kUserWritePlaylist, 0, [this](std::optional<std::int64_t>) {
    services_.loop.LetPendingEventsRun();
    LoadWinampPlaylist(winamp::WinampPlaylistFile(LocalFormOfPath(ExecutableFile(), services_.settings.gLocalComputer)));
  });
}

// ---- Window messages.

bool Winamp::WindowExists() { return Handle() != 0 && services_.windows.Get().IsWindow(Handle()); }

void Winamp::PostCommand(std::int32_t command) {
  if (Handle() == 0) return;
  last_message_result_ = services_.windows.Get().PostMessage(Handle(), winmsg::kWmCommand, command, 0) ? 1 : 0;
  posted_in_call_ = posted_in_call_ || last_message_result_ != 0;
  services_.loop.LetPendingEventsRun();
}

void Winamp::PostUser(std::int32_t code, std::int64_t parameter) {
  if (Handle() == 0) return;
  last_message_result_ = services_.windows.Get().PostMessage(Handle(), winmsg::kWmUser, parameter, code) ? 1 : 0;
  posted_in_call_ = posted_in_call_ || last_message_result_ != 0;
  services_.loop.LetPendingEventsRun();
}

void Winamp::ForgetWindow() {
  BasicPlayer::SetHandle(0);
  unanswered_calls_.clear();
}

std::optional<std::string> Winamp::ProgramCannotStart() {
  if (Handle() != 0) return std::nullopt;
  return MissingProgramFile(ExecutableFile(), services_.settings.gLocalComputer);
}

std::optional<std::string> Winamp::ProgramGone() {
  if (hung_) return "its window has not answered for " + std::to_string(kHungAfter.count()) + " s";
  if (start_hung_) {
    return "Winamp does not answer: its window has not shown " + std::to_string(kHungAfter.count()) +
           " s after its program started";
  }
  if (program_gone_) return "Winamp is not running";
  return std::nullopt;
}

}  // namespace kvo
