// What the plug-in gives its players: settings, log, host variables, the
// host thread's events, program starts, windows, the remote link and the
// status publisher.

#include "runtime/runtime_player_context.h"

#include "common/event_loop.h"
#include "common/path_text.h"
#include "common/wait_n_dispatch.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "platform/host/plugin_data_folder.h"
#include "players/slot_program_found.h"
#include "players/winamp/winamp_format.h"
#include "runtime/device_commands.h"
#include "runtime/host_log.h"
#include "runtime/jukebox/runtime_jukebox.h"
#include "runtime/names/name_helpers.h"
#include "runtime/script/user_script.h"
#include "runtime/slots/slot_table.h"
#include "runtime/xap/runtime_xap.h"

namespace kvo::runtime {
namespace {

// The host variable that holds the window handle of the slot's Winamp
// ("kvoMusic_Winamp1" for the first Winamp slot).
std::string WinampVariableName(const RuntimeState& state, std::int16_t slot) {
  // Numbers the slot relative to the first Winamp slot, counting from 1: with gFirstWinamp at 3,
  // slot 4 gives "kvoMusic_Winamp2". The name is worked out afresh on each call, so
  // WindowHandleChanged and WindowHandleReleased mean the same variable only while gFirstWinamp
  // stays the same.
  return "kvoMusic_Winamp" + std::to_string(slot - state.slots.gFirstWinamp + 1);
}

// Where the programs started for the slots are written down (SlotPrograms).
constexpr std::string_view kSlotProgramsFile = "kvoMusicSlotPrograms.txt";

}  // namespace

// Both file locations are handed over as callables, so each call works out the data folder from
// gAppPath as it stands then. They capture the state by reference, so it must outlive whatever
// keeps them. slot_record_ receives this context while it is still being built.
RuntimePlayerContext::RuntimePlayerContext(RuntimeState& state)
    : state_(state),
      slot_programs_([&state] { return host::PluginDataFolder(state.settings.gAppPath) / kSlotProgramsFile; }),
      jukebox_(std::make_unique<RuntimeJukebox>(state)),
      xap_(std::make_unique<RuntimeXap>(state)),
      slot_record_([&state] { return host::PluginDataFolder(state.settings.gAppPath) / kSlotRecordFile; },
                   *this) {}

// Defined here because the included headers make RuntimeJukebox and RuntimeXap complete types,
// which deleting them through a unique_ptr requires.
RuntimePlayerContext::~RuntimePlayerContext() = default;

cdj::JukeboxLink& RuntimePlayerContext::Jukebox() noexcept { return jukebox_->link; }

Slimp3Form& RuntimePlayerContext::XapWindow() noexcept { return xap_->form; }

// Null when there is no host application to search, so callers must test the result.
std::shared_ptr<audrey::AudreyPlugin> RuntimePlayerContext::FindAudreyPlugin() {
  host::HostApplication* hs = state_.host.HsOrNull();
  return hs != nullptr ? audrey::FindAudreyPlugin(*hs) : nullptr;
}

void RuntimePlayerContext::WriteLog(std::string_view source, std::string_view message) {
  SkipOnError([&] { hsWriteLog(state_, source, message); });
}

void RuntimePlayerContext::LogError(std::string_view message, const std::exception& error) {
  runtime::LogError(state_, message, error);
}

// The event loop is reached through the host callback object, so without one this returns at once
// and runs nothing.
void RuntimePlayerContext::LetPendingEventsRun() {
  if (state_.host.HasCallback()) state_.host.Callback().Loop().Poll();
}

void RuntimePlayerContext::WaitDispatching(std::int32_t milliseconds) {
  // Without a callback there is no sent queue to serve, so the thread simply sleeps; zero or a
  // negative time returns immediately. With a callback the value goes to the wait unchanged,
  // whatever its sign.
  if (!state_.host.HasCallback()) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  CWaitNDispatch wait(state_.host.Callback().Loop().SentQueue());
  wait.Wait(milliseconds);
}

// Null until the host has given its callback object; callers must check before using the loop.
EventLoop* RuntimePlayerContext::HostLoop() noexcept {
  return state_.host.HasCallback() ? &state_.host.Callback().Loop() : nullptr;
}

void RuntimePlayerContext::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  // A program on a share of this computer starts from its own folder.
  HostObject(state_).launch(LocalFormOfPath(program, state_.settings.gLocalComputer), arguments);
}

// A slot's program is started here rather than by the host, which keeps no
// handle the plug-in could end.
bool RuntimePlayerContext::StartSlotProgram(std::int16_t slot, const std::string& program,
                                            const std::vector<std::string>& arguments) {
  // The slot number ties the program to the calls below that ask about, watch or end it. A program
  // started through StartProgram goes to the host without a slot and is not entered in
  // slot_programs_ here.
  return slot_programs_.Start(slot, LocalFormOfPath(program, state_.settings.gLocalComputer), arguments);
}

bool RuntimePlayerContext::SlotProgramRuns(std::int16_t slot) { return slot_programs_.Runs(slot); }

std::optional<process::EndWatch> RuntimePlayerContext::WatchSlotProgramEnd(std::int16_t slot, EventLoop& loop,
                                                                           std::function<void()> ended) {
  return slot_programs_.WatchEnd(slot, loop, std::move(ended));
}

void RuntimePlayerContext::AskSlotProgramToEnd(std::int16_t slot) { slot_programs_.AskToEnd(slot); }

void RuntimePlayerContext::EndSlotProgram(std::int16_t slot) { slot_programs_.End(slot); }

bool RuntimePlayerContext::KillSlotProgram(std::int16_t slot) { return slot_programs_.Kill(slot); }

// The sending calls go through Link(), while the const queries further down read remote_link_
// directly and have an answer ready for when it is null.
bool RuntimePlayerContext::RemoteCommand(std::int16_t slot, const std::string& text) {
  return Link().RemoteCommand(slot, text);
}

bool RuntimePlayerContext::RemoteSend(std::int16_t slot, const std::string& payload) {
  return Link().RemoteSend(slot, payload);
}

void RuntimePlayerContext::RemoteConnect(std::int16_t slot) { Link().RemoteConnect(slot); }

std::uint32_t RuntimePlayerContext::LinkUps(std::int16_t slot) const {
  // Without a link the count is 0, the same answer as for a connection that never came up.
  return remote_link_ != nullptr ? remote_link_->LinkUps(slot) : 0;
}

bool RuntimePlayerContext::Awaits(std::int16_t slot, std::string_view member) const {
  return remote_link_ != nullptr && remote_link_->Awaits(slot, member);
}

std::chrono::system_clock::time_point RuntimePlayerContext::Now() const {
  // Prefers the link's clock, so that callers measure time as the heartbeat does, also when a test
  // installs a fake clock.
  return remote_link_ != nullptr ? remote_link_->Now() : std::chrono::system_clock::now();
}

std::optional<std::chrono::seconds> RuntimePlayerContext::ResendWindow() const {
  // No value means there is no link to give a window, which callers must tell apart from a window
  // of zero seconds.
  return remote_link_ != nullptr ? remote_link_->ResendWindow() : std::nullopt;
}

std::optional<std::string> RuntimePlayerContext::ScriptCurrentVolume(std::int16_t slot) {
  // The flag and the script object are separate conditions: scripting may be enabled with no
  // script object present, and the call below dereferences it.
  if (!state_.settings.gScriptEnable || !state_.gUserScript) return std::nullopt;
  return state_.gUserScript->AskValue(true, Hook::GetCurrentVolume, SlotParameter(slot));
}

void RuntimePlayerContext::WindowHandleChanged(std::int16_t slot, std::int32_t handle) {
  const std::string name = WinampVariableName(state_, slot);
  // The variable is created before the value is saved, so that the save has something to write to.
  // A later handle for the same slot goes through both calls again under the same name.
  HostObject(state_).CreateVar(name);
  HostObject(state_).SaveVar(name, Variant(handle));
}

void RuntimePlayerContext::WindowHandleReleased(std::int16_t slot) {
  // The variable is deleted rather than set to 0, so its readers must cope with it being absent.
  HostObject(state_).DeleteVar(WinampVariableName(state_, slot));
}

void RuntimePlayerContext::SetUpSlotAgain(std::int16_t slot) { runtime::GetWinampName(state_, slot); }

winmsg::Hwnd RuntimePlayerContext::FindSlotWindow(std::int16_t slot) {
  const winmsg::Desktop& desktop = windows_.Get();
  const std::string class_name = winamp::WinampClassName(slot);
  const winmsg::Hwnd found = state_.winamp_windows.Find(desktop, class_name, state_.host.LoopWatches());
  // No window of the slot's class was found, so there is nothing to choose between and 0 goes back
  // to the caller.
  if (found == 0) return 0;
  const Player* player = state_.slots.Find(slot);
  // The window found first is only a candidate: KeepOneWindow also gets the slot's own program,
  // and its result is what callers receive. A slot without a player is named by its window class
  // instead.
  return KeepOneWindow(desktop, class_name, found, slot_programs_.ProgramOf(slot), *this,
                       player != nullptr ? player->Name() : class_name);
}

void RuntimePlayerContext::MeetProgramLeftBehind(std::int16_t slot) {
  // A slot without a player is passed over. The kvo:: qualifier is needed because the member of
  // the same name hides the free function.
  if (Player* player = state_.slots.Find(slot)) kvo::MeetProgramLeftBehind(slot_programs_, windows_.Get(), slot, *player, *this);
}

void RuntimePlayerContext::PublishStatus(std::int16_t slot, const PolledStatus& polled) {
  runtime::PublishStatus(state_, slot, polled);
}

void RuntimePlayerContext::PublishTrackChangeBegins(std::int16_t slot) {
  runtime::PublishTrackChangeBegins(state_, slot);
}

std::string RuntimePlayerContext::PublishCover(const std::string& cover, const std::string& artist,
                                               const std::string& title) {
  return runtime::PublishCover(state_, cover, artist, title);
}

void RuntimePlayerContext::PublishTrackText(std::int16_t slot, const std::string& track_text) {
  runtime::PublishTrackText(state_, slot, track_text);
}

void RuntimePlayerContext::PublishTrackUnchanged(std::int16_t slot) { runtime::PublishTrackUnchanged(state_, slot); }
void RuntimePlayerContext::PublishNoPlaylist(std::int16_t slot) {
  // The device names are looked up by the player's name, so a slot without a player publishes
  // nothing.
  if (const Player* player = state_.slots.Find(slot)) NoPlaylistDeviceNames(state_, player->Name());
}

std::string RuntimePlayerContext::CleanUpCover(std::string_view text) {
  return runtime::CleanUpCover(state_, text);
}

// Without the runtime:: qualifier this would call itself endlessly, since the member takes the
// same argument as the free function.
std::string RuntimePlayerContext::NoNasties(std::string_view text) { return runtime::NoNasties(text); }

}  // namespace kvo::runtime
