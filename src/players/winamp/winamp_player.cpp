// The Winamp player: construction and destruction, properties and window
// messages.

#include "players/winamp/winamp_player.h"

#include <filesystem>

#include "common/path_text.h"
#include "platform/db/database.h"
#include "platform/winmsg/winmsg.h"
#include "players/winamp/winamp_format.h"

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
  unanswered_probe_.reset();
  if (value != 0) program_gone_ = false;
  try {
    listener_.WindowHandleChanged(index(), value);
  } catch (const std::exception& error) {
    services_.log.LogError("Winamp Handle", error);
  }
  if (value != 0 && !IsRemote()) services_.log.Trap(Name() + " SetHandle", [&] { ReadPlaylistOfAttachedWinamp(); });
}

// A window attached while the record set is empty (a Winamp that ran before
// the player, or one whose window came after its start asked for the
// playlist): Winamp writes its playlist, the record set reads it, and the
// next poll publishes the current track.
void Winamp::ReadPlaylistOfAttachedWinamp() {
  tracks_.rows.ClearFilter();
  if (tracks_.rows.RecordCount() > 0) return;
  SendUser(winamp::kUserWritePlaylist, 0);
  services_.loop.LetPendingEventsRun();
  LoadWinampPlaylist(winamp::WinampPlaylistFile(LocalFormOfPath(ExecutableFile(), services_.settings.gLocalComputer)));
}

// ---- Window messages.

bool Winamp::WindowExists() { return Handle() != 0 && services_.windows.Get().IsWindow(Handle()); }

void Winamp::PostCommand(std::int32_t command) {
  if (Handle() == 0) return;
  last_message_result_ = services_.windows.Get().PostMessage(Handle(), winmsg::kWmCommand, command, 0) ? 1 : 0;
  services_.loop.LetPendingEventsRun();
}

void Winamp::PostUser(std::int32_t code, std::int64_t parameter) {
  if (Handle() == 0) return;
  last_message_result_ = services_.windows.Get().PostMessage(Handle(), winmsg::kWmUser, parameter, code) ? 1 : 0;
  services_.loop.LetPendingEventsRun();
}

std::optional<std::int64_t> Winamp::SendUser(std::int32_t code, std::int64_t parameter) {
  if (Handle() == 0 || !Answering()) return std::nullopt;
  const winmsg::Desktop& desktop = services_.windows.Get();
  const winmsg::Message message{winmsg::kWmUser, parameter, code, {}};
  const std::optional<winmsg::Result> answer = desktop.TrySendMessage(Handle(), message);
  if (answer) {
    last_message_result_ = *answer;
    return answer;
  }
  last_message_result_ = 0;
  if (desktop.IsWindow(Handle())) {
    services_.log.WriteLog("kvoMusic", Name() + " window " + std::to_string(Handle()) +
                                           " is not answering; its last state stays until it answers again");
    unanswered_probe_ = desktop.StartSendMessage(Handle(), {winmsg::kWmUser, 0, winamp::kUserPlayState, {}});
  }
  return std::nullopt;
}

void Winamp::ForgetWindow() {
  BasicPlayer::SetHandle(0);
  unanswered_probe_.reset();
}

bool Winamp::Answering() {
  if (!unanswered_probe_) return true;
  switch (unanswered_probe_->Poll()) {
    case winmsg::PendingAnswer::State::kWaiting: return false;
    case winmsg::PendingAnswer::State::kAnswered:
      unanswered_probe_.reset();
      services_.log.WriteLog("kvoMusic", Name() + " window " + std::to_string(Handle()) + " answers again");
      return true;
    case winmsg::PendingAnswer::State::kFailed:
      // The probe was lost (a window that went is noticed by the poll): another.
      unanswered_probe_ = services_.windows.Get().StartSendMessage(Handle(), {winmsg::kWmUser, 0, winamp::kUserPlayState, {}});
      return false;
  }
  return false;
}

std::optional<std::string> Winamp::ProgramGone() {
  if (!program_gone_) return std::nullopt;
  return "Winamp is not running";
}

std::optional<std::int32_t> Winamp::AskVolumePercent() {
  const std::optional<std::int64_t> volume = SendUser(winamp::kUserVolume, winamp::kAskVolume);
  if (!volume) return std::nullopt;
  return winamp::VolumePercent(*volume);
}

}  // namespace kvo
