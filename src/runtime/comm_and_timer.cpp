/*
 * Drives the plug-in's periodic work from four timers and passes one kind of host event to the
 * jukebox. Load starts the heartbeat and sets the remote poll's interval but leaves that poll off;
 * the heartbeat later switches it on or off by whether a remote slot is loaded. The local poll
 * waits for StartLocalPoll. Slot flags, players and the database state are read from the shared
 * RuntimeState at each tick, and work is wrapped in small separate traps so that one failing step
 * or slot does not hold up the next.
 */
#include "runtime/comm_and_timer.h"

#include <cmath>

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "platform/host/host_objects.h"
#include "players/cdj/jukebox_link.h"
#include "players/player.h"
#include "runtime/host_log.h"
#include "runtime/media/closed_music.h"
#include "runtime/remote/remote_link.h"
#include "runtime/runtime_player_context.h"
#include "runtime/settings/settings_file.h"

namespace kvo::runtime {
namespace {

constexpr std::int32_t kEventMask = 3;
constexpr std::int32_t kLogEvent = 2;
// The countdown in OneMinuteHeartbeat ends here: a count of 2 goes to 1, 0 and -1 on successive
// heartbeats and then stays.
constexpr std::int16_t kMaxWebActivityIdle = -1;

// The remote link's duties of the heartbeat and the remote poll.
void RemoteHeartbeatDuty(RuntimeState& state, int slot) {
  RemoteLinkOf(state).HeartbeatDuty(static_cast<std::int16_t>(slot));
}
void RemotePoll(RuntimeState& state) { RemoteLinkOf(state).RemotePoll(); }

}  // namespace

// The object the host calls back. The host keeps the pointer it was given
// for as long as it runs, so the relay outlives the window: once the window
// is gone, events reach nothing.
class CommAndTimer::EventRelay final : public host::HostEventListener {
 public:
  explicit EventRelay(CommAndTimer* window) : window_(window) {}
  void HSEvent(const std::vector<Variant>& parms) override {
    if (window_ != nullptr) window_->HSEvent(parms);
  }
  void Detach() noexcept { window_ = nullptr; }

 private:
  CommAndTimer* window_;
};

namespace {

// Relays handed to the host, kept for the life of the program.
std::vector<std::shared_ptr<host::HostEventListener>>& RegisteredRelays() {
  // The host is handed a raw pointer, so this list holds the shared ownership that keeps a relay
  // alive after its CommAndTimer is destroyed.
  static std::vector<std::shared_ptr<host::HostEventListener>> relays;
  return relays;
}

}  // namespace

CommAndTimer::CommAndTimer(RuntimeState& state, EventLoop& loop)
    : state_(state),
      heartbeat_(loop, [this] { Timer1_Timer(); }),
      local_poll_(loop, [this] { Timer2_Timer(); }),
      remote_poll_(loop, [this] { Timer3_Timer(); }),
      cdj_load_timeout_(loop, [this] { CDJLoadTimeout_Timer(); }),
      relay_(std::make_shared<EventRelay>(this)) {
  heartbeat_.SetInterval(kHeartbeatInterval);
  cdj_load_timeout_.SetInterval(kCDJLoadTimeout);
}

// Cuts the relay's way back to this object; a later host event then finds a null window and does
// nothing.
CommAndTimer::~CommAndTimer() { relay_->Detach(); }

void CommAndTimer::Load() {
  TrapAndLog(state_, "CommAndTimer_FormLoad", [&] {
    heartbeat_.SetInterval(kHeartbeatInterval);
    heartbeat_.SetEnabled(true);
  });
  TrapAndLog(state_, "CommAndTimer_FormLoad", [&] {
    remote_poll_.SetEnabled(false);
    remote_poll_.SetInterval(RemotePollInterval(state_.settings.gPollForStateChangeTime));
  });
  // Starts as false outside the trap, so a setting that cannot be read or converted leaves the
  // host callback unregistered.
  bool ttf_commands = false;
  TrapAndLog(state_, "CommAndTimer_FormLoad",
             [&] { ttf_commands = ToBoolean(Variant(ReadSetting(state_, "HomeseerTTFCommands", "0"))); });
  if (!ttf_commands) return;
  TrapAndLog(state_, "CommAndTimer_FormLoad", [&] {
    // Stored before registering, so the pointer the host gets is already owned by the lasting
    // list.
    RegisteredRelays().push_back(relay_);
    state_.host.Hs().RegisterEventCB(kEventMask, relay_.get());
  });
  TrapAndLog(state_, "CommAndTimer_FormLoad", [&] {
    const int first = state_.slots.gFirstCDJ;
    // The range tests come first because gFirstCDJ is used as an index and may be -1.
    if (first != -1 && first < kSlotCount && state_.slots.gPlayerEnabled[first] && !state_.gSlinkeInitialized) {
      state_.PlayerContextOf().Jukebox().EnsureInitialized();
    }
  });
}

void CommAndTimer::StartLocalPoll(std::chrono::milliseconds interval) {
  local_poll_.SetInterval(interval);
  local_poll_.SetEnabled(true);
}

void CommAndTimer::StopAll() {
  heartbeat_.SetEnabled(false);
  local_poll_.SetEnabled(false);
  remote_poll_.SetEnabled(false);
  cdj_load_timeout_.SetEnabled(false);
}

void CommAndTimer::Timer1_Timer() {
  TrapAndLog(state_, "Timer1", [&] {
    if (!state_.gDBDisconnected) OneMinuteHeartbeat();
  });
}

void CommAndTimer::OneMinuteHeartbeat() {
  bool remote_loaded = false;
  for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    TrapAndLog(state_, "OneMinuteHeartbeat", [&] {
      if (state_.gWebActivity[slot] > kMaxWebActivityIdle) --state_.gWebActivity[slot];
    });
    TrapAndLog(state_, "OneMinuteHeartbeat", [&] {
      // Leaves this slot's step only; the loop goes on with the next slot.
      if (state_.gRemoteServer[slot].empty() || !state_.slots.gPlayerEnabled[slot]) return;
      if (state_.gRemoteLoaded[slot]) remote_loaded = true;
      RemoteHeartbeatDuty(state_, slot);
    });
  }
  // Set once after the loop, from all slots together, so one unloaded slot cannot switch off the
  // poll another still needs.
  TrapAndLog(state_, "OneMinuteHeartbeat", [&] { remote_poll_.SetEnabled(remote_loaded); });
}

void CommAndTimer::Timer2_Timer() {
  if (state_.gDBDisconnected) return;
  PauseClosedMusic(state_);
  for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    // A player released by a nested call meanwhile is held until its poll ends.
    const std::shared_ptr<Player> player = state_.slots.gPlayers[slot];
    if (!player || !state_.slots.gPlayerEnabled[slot]) continue;
    TrapAndLog(state_, "Timer2", [&] { player->GetPlayerInfo(); });
  }
}

void CommAndTimer::Timer3_Timer() {
  TrapAndLog(state_, "Timer3", [&] { RemotePoll(state_); });
}

void CommAndTimer::CDJLoadTimeout_Timer() {
  // Switched off before the flush, in a trap of its own, which makes the timer one-shot even when
  // the flush fails.
  TrapAndLog(state_, "CDJLoadTimeout_Timer", [&] { cdj_load_timeout_.SetEnabled(false); });
  TrapAndLog(state_, "CDJLoadTimeout_Timer", [&] { state_.PlayerContextOf().Jukebox().FlushSlinkeQueue(); });
}

void CommAndTimer::HSEvent(const std::vector<Variant>& parms) {
  TrapAndLog(state_, "HSEvent", [&] {
    // parms[3] is read below, so a shorter event is dropped before any element is touched.
    if (parms.size() < 4) return;
    if (ToDouble(parms[0]) != kLogEvent || ToText(parms[2]) != "Track_File_Cmd") return;
    std::string command = ToText(parms[3]);
    state_.PlayerContextOf().Jukebox().homeseer_cmd(command);
  });
}

CommAndTimer& LoadCommAndTimer(RuntimeState& state) {
  if (!state.comm_and_timer) {
    // The timer window lives on the host's loop; without the host there is none.
    state.comm_and_timer = std::make_unique<CommAndTimer>(state, state.host.Callback().Loop());
    // Runs after the pointer is stored, so a nested call during Load gets this same object instead
    // of creating a second one.
    state.comm_and_timer->Load();
  }
  return *state.comm_and_timer;
}

std::chrono::milliseconds LocalPollInterval(double poll_seconds) {
  // A poll time of 5 s gives 2500 ms. 1 s gives 500 and 200 s gives 100000; both lie outside the
  // range and become 1000 rather than the nearer bound.
  const double half = BankersRound(poll_seconds * 1000 / 2);
  if (!std::isfinite(half) || half < 1000 || half > 60000) return std::chrono::milliseconds(1000);
  return std::chrono::milliseconds(static_cast<long long>(half));
}

std::chrono::milliseconds RemotePollInterval(double poll_seconds) {
  // Unlike the local poll there is no lower bound of 1000: 1 s gives 500 ms, while 300 s gives
  // 150000 and is cut to 60000.
  const double half = BankersRound(poll_seconds / 2 * 1000);
  if (!std::isfinite(half) || half <= 0) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<long long>(std::min(half, 60000.0)));
}

}  // namespace kvo::runtime
