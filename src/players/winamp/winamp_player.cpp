// The Winamp player: construction and destruction, properties, window
// messages and remote forwarding.

#include "players/winamp/winamp_player.h"

#include <filesystem>

#include "platform/db/database.h"
#include "platform/winmsg/winmsg.h"
#include "players/player_context.h"
#include "players/winamp/winamp_format.h"

namespace kvo {

Winamp::Winamp(PlayerContext& context)
    : BasicPlayer(PlayerType::Winamp, ".m3u"), context_(context), track_start_(std::chrono::system_clock::now()) {
  const std::string database = context_.Settings().gLibraryDatabase;
  std::error_code error;
  if (!database.empty() && std::filesystem::is_regular_file(database, error)) {
    database_ = std::make_unique<db::Database>(db::Database::Open(database, db::OpenMode::kReadOnly));
  }
  CreatePlaylistRecordset(playlist_, dictionary_);
}

Winamp::~Winamp() {
  // Each step as the release runs it; a failure ends the sequence.
  try {
    database_.reset();
    playlist_ = db::RecordSet();
    context_.DeleteVar(WinampVariableName());
    dictionary_.clear();
    if (Handle() != 0) {
      context_.Windows().PostMessage(Handle(), winmsg::kWmCommand, winamp::kCmdClose, 0);
      context_.LetPendingEventsRun();
    }
  } catch (const std::exception& error) {
    context_.LogError(Name() + " Terminate", error);
  } catch (...) {
  }
}

std::string Winamp::WinampVariableName() const {
  return "kvoMusic_Winamp" + std::to_string(index() - context_.Settings().gFirstWinamp + 1);
}

void Winamp::SetHandle(std::int32_t value) {
  BasicPlayer::SetHandle(value);
  try {
    const std::string name = WinampVariableName();
    context_.CreateVar(name);
    context_.SaveVar(name, value);
  } catch (const std::exception& error) {
    context_.LogError("Winamp Handle", error);
  }
}

void Winamp::SetExecutableFile(std::string value) {
  remote_ = winamp::IsRemoteProgramPath(value, context_.Settings().gLocalComputer);
  BasicPlayer::SetExecutableFile(std::move(value));
}

void Winamp::Trapped(const std::string& message, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& error) {
    context_.LogError(message, error);
  }
}

// ---- Window messages.

bool Winamp::WindowExists() { return Handle() != 0 && context_.Windows().IsWindow(Handle()); }

void Winamp::PostCommand(std::int32_t command) {
  if (Handle() == 0) return;
  last_message_result_ = context_.Windows().PostMessage(Handle(), winmsg::kWmCommand, command, 0) ? 1 : 0;
  context_.LetPendingEventsRun();
}

void Winamp::PostUser(std::int32_t code, std::int64_t parameter) {
  if (Handle() == 0) return;
  last_message_result_ = context_.Windows().PostMessage(Handle(), winmsg::kWmUser, parameter, code) ? 1 : 0;
  context_.LetPendingEventsRun();
}

std::int64_t Winamp::SendUser(std::int32_t code, std::int64_t parameter) {
  if (Handle() == 0) return 0;
  last_message_result_ = context_.Windows().SendMessage(Handle(), winmsg::kWmUser, parameter, code);
  return last_message_result_;
}

std::int32_t Winamp::AskVolumePercent() {
  return winamp::VolumePercent(SendUser(winamp::kUserVolume, winamp::kAskVolume));
}

// ---- Remote forwarding.

void Winamp::Forward(const std::string& member) { context_.Remote().RemoteCommand(index(), member); }

void Winamp::ForwardWith(const std::string& member, const std::string& argument) {
  context_.Remote().RemoteSend(index(), member + context_.Settings().gEOT + argument);
}

}  // namespace kvo
