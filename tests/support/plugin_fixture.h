#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/hspi.h"
#include "support/host_fixture.h"

namespace kvo::test {

// Gives the host the plug-in's "Any Player" device, house code Q: the plug-in
// takes the house code of its devices from it.
void MakeAnyPlayerDevice(host::LocalHost& host);

// The plug-in on the host stand-in of HostFixture, started as the host starts
// it, for the tests that drive its players end to end. TearDown shuts the
// plug-in down; a fixture that cleans up more calls it first. Everything runs
// on the test's thread, which is the host thread.
class PluginFixture : public HostFixture {
 protected:
  using Settings = std::vector<std::pair<std::string, std::string>>;
  // kStopped: the plug-in's timers are stopped once it has started, and the
  // test runs them (or the polls they run) by hand.
  enum class Timers {
    kStopped,
    kRunning
  };

  void TearDown() override;

  // Saves the plug-in's settings ("Corvane" in "kvoMusic.ini").
  void SetSettings(const Settings& settings);
  // RegisterCallback, then InitIO, as the host calls them.
  void StartPlugin(Timers timers = Timers::kStopped);

  runtime::RuntimeState& State() { return plugin_.State(); }
  // The string of the plug-in's device `unit` under its house code.
  std::string DeviceString(int unit);

  // Runs the host loop at least once and until `done` holds; false when it
  // does not within `limit`.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // For a slot of a remote player: polls as the timers do (the remote link's
  // poll, the host loop, then the local poll onto the devices) until the
  // slot's player reports `status` at `position`; false when it does not
  // within ten seconds. last_player_info_ keeps what the last poll reported.
  bool RemotePollUntil(const std::string& status, const std::string& position, int slot = 0);

  plugin::hspi plugin_;
  // "status/position" of the last RemotePollUntil poll, or "none".
  std::string last_player_info_;
};

}  // namespace kvo::test
