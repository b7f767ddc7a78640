/*
 * Runs the plug-in inside a test on the fixture's host and event loop. StartPlugin hands it the
 * host and starts it, and TearDown shuts it down. In between, RunUntil turns the loop until a
 * condition holds, and RemotePollUntil builds on that to repeat a whole poll of the remote player.
 */
#include "support/plugin_fixture.h"

#include <optional>
#include <thread>

#include "common/variant.h"
#include "common/vb.h"
#include "players/status_records.h"
#include "runtime/comm_and_timer.h"
#include "runtime/remote/remote_link.h"
#include "support/eventually.h"

namespace kvo::test {

void MakeAnyPlayerDevice(host::LocalHost& host) {
  const auto any_player = host.GetDeviceByRef(host.NewDeviceRef("Any Player"));
  any_player->Set("hc", Variant("Q"));
  any_player->Set("dc", Variant("1"));
  any_player->Set("interface", Variant("kvoMusic"));
}

void PluginFixture::TearDown() { plugin_.ShutdownIO(); }

void PluginFixture::SetSettings(const Settings& settings) {
  for (const auto& [key, value] : settings) SetSetting(key, value);
}

void PluginFixture::StartPlugin(Timers timers) {
  plugin_.RegisterCallback(Host());
  plugin_.InitIO(0);
  if (timers == Timers::kStopped) State().comm_and_timer->StopAll();
}

std::string PluginFixture::DeviceString(int unit) {
  return Host().DeviceString(State().gHouseCode + std::to_string(unit));
}

bool PluginFixture::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return Eventually(
      [&] {
        // The loop turns before the question, so that `done` sees what its events have just
        // changed.
        loop_.Poll();
        return done();
      },
      limit, std::chrono::milliseconds(5));
}

bool PluginFixture::RemotePollUntil(const std::string& status, const std::string& position, int slot) {
  return RunUntil([&] {
    runtime::RemoteLinkOf(State()).RemotePoll();
    // Twenty turns with 2 ms of sleep give the poll's answer at least 40 ms to come in before the
    // timer step reads on.
    for (int i = 0; i < 20; ++i) {
      loop_.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    State().comm_and_timer->Timer2_Timer();
    const std::optional<PlayerInfoRecord> info = ParsePlayerInfo(ToText(State().slots.At(slot).GetPlayerInfo()));
    // Kept on each round, so that it tells what was seen last when the wait fails; "none" when the
    // text did not parse.
    last_player_info_ = info ? info->status + "/" + info->position : "none";
    return info && info->status == status && info->position == position;
  });
}

}  // namespace kvo::test
