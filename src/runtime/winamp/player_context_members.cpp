// What the plug-in gives its players: settings, log, host variables, the
// host thread's events, program starts, windows, the remote link and the
// status publisher.

#include "common/wait_n_dispatch.h"
#include "common/event_loop.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "platform/winmsg/winmsg.h"
#include "runtime/host_log.h"
#include "runtime/names/name_helpers.h"
#include "runtime/runtime_player_context.h"
#include "runtime/winamp/player_windows.h"

namespace kvo::runtime {
namespace {

// Gives a usable host or an exception, so the variable calls and program starts below throw when
// state.hs is null instead of dereferencing it.
host::HostApplication& Host(RuntimeState& state) {
  if (state.hs == nullptr) throw std::runtime_error("the host is not available");
  return *state.hs;
}

}  // namespace

RuntimePlayerContext::~RuntimePlayerContext() {
  // Releases the players while this context's members still exist, since a destructor's body runs
  // before they are destroyed. Each release is trapped by itself, so one that fails does not leave
  // the later ones undone.
  for (auto& player : state_.gPlayers) SkipOnError([&] { player.reset(); });
}

PlayerSettings RuntimePlayerContext::Settings() {
  PlayerSettings settings;
  settings.gLocalComputer = state_.gLocalComputer;
  settings.gLibraryDatabase = state_.gLibraryDatabase;
  settings.PlaylistPath2 = state_.PlaylistPath2;
  settings.gAppPath = state_.gAppPath;
  settings.coverPath = state_.coverPath;
  // An empty gEOT is not passed on, which leaves the value PlayerSettings starts with.
  if (!state_.gEOT.empty()) settings.gEOT = state_.gEOT;
  settings.gFirstWinamp = state_.gFirstWinamp;
  settings.gDebugMode = state_.gDebugMode;
  return settings;
}

void RuntimePlayerContext::WriteLog(std::string_view source, std::string_view message) {
  // A failure to log is dropped here, so the player's work goes on.
  SkipOnError([&] { hsWriteLog(state_, source, message); });
}

void RuntimePlayerContext::LogError(std::string_view message, const std::exception& error) {
  // The qualifier is needed: inside the member, the plain name would find the member itself and
  // hide the free function.
  runtime::LogError(state_, message, error);
}

void RuntimePlayerContext::CreateVar(std::string_view name) { Host(state_).CreateVar(name); }
void RuntimePlayerContext::SaveVar(std::string_view name, std::int32_t value) {
  Host(state_).SaveVar(name, Variant(value));
}
void RuntimePlayerContext::DeleteVar(std::string_view name) { Host(state_).DeleteVar(name); }

void RuntimePlayerContext::LetPendingEventsRun() {
  // Handlers may run before this returns, so a caller cannot count on shared state staying as it
  // was. Without a callback object there is no loop to poll and nothing happens.
  if (state_.gCallback != nullptr) state_.gCallback->Loop().Poll();
}

void RuntimePlayerContext::WaitDispatching(std::int32_t milliseconds) {
  // Without the host's callback object there is no sent queue to serve, so the base class does the
  // waiting.
  if (state_.gCallback == nullptr) return PlayerContext::WaitDispatching(milliseconds);
  CWaitNDispatch wait(state_.gCallback->Loop().SentQueue());
  wait.Wait(milliseconds);
}

void RuntimePlayerContext::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  Host(state_).launch(program, arguments);
}

winmsg::Desktop RuntimePlayerContext::Windows() { return winmsg::Desktop::Default(); }

void RuntimePlayerContext::GetWinampName(std::int16_t slot) { runtime::GetWinampName(state_, slot); }

// A reference must name an object, so no_remote_link_ serves when no link is set and callers need
// no null test.
RemoteLink& RuntimePlayerContext::Remote() { return remote_link_ != nullptr ? *remote_link_ : no_remote_link_; }

void RuntimePlayerContext::PublishStatus(std::int16_t slot, const PolledStatus& polled) {
  runtime::PublishStatus(state_, slot, polled);
}

void RuntimePlayerContext::PublishTrackChangeBegins(std::int16_t slot) {
  runtime::PublishTrackChangeBegins(state_, slot);
}

std::string RuntimePlayerContext::PublishCover(const std::string& cover, const std::string& artist,
                                               const std::string& title) {
  return runtime::PublishCover(state_, covers, cover, artist, title);
}

void RuntimePlayerContext::PublishTrackText(std::int16_t slot, const std::string& track_text) {
  runtime::PublishTrackText(state_, slot, track_text);
}

void RuntimePlayerContext::PublishTrackUnchanged(std::int16_t slot) { runtime::PublishTrackUnchanged(state_, slot); }

std::string RuntimePlayerContext::CleanUpCover(std::string_view text) {
  // The cleaner in covers is optional; when it is not set, the base class's version is used.
  return covers.CleanUpCover ? covers.CleanUpCover(text) : PlayerContext::CleanUpCover(text);
}

std::string RuntimePlayerContext::NoNasties(std::string_view text) { return runtime::NoNasties(text); }

}  // namespace kvo::runtime
