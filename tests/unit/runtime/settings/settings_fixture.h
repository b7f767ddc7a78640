#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/get_ini.h"
#include "runtime/init_globals.h"
#include "runtime/runtime_state.h"
#include "runtime/settings/settings_file.h"
#include "support/host_fixture.h"

namespace kvo::runtime {

// The plug-in's shared state over the stand-in host on a temporary host
// folder, with the shared constants set as the start-up sets them.
class SettingsFixture : public test::HostFixture {
 protected:
  ~SettingsFixture() override { ReleasePlayers(state_); }

  // Releases the players of the slots while the rest of the state stands,
  // as the shutdown does (their destructors still reach the state).
  static void ReleasePlayers(RuntimeState& state) {
    for (auto& player : state.slots.gPlayers) player.reset();
  }

  struct ReleasingDelete {
    void operator()(RuntimeState* state) const {
      ReleasePlayers(*state);
      delete state;
    }
  };
  using StatePtr = std::unique_ptr<RuntimeState, ReleasingDelete>;

  RuntimeState& State() {
    if (!ready_) {
      state_.host.Attach(nullptr, &Host());
      InitGlobals(state_);
      ready_ = true;
    }
    return state_;
  }

  std::string Home() const { return home_.string(); }

  // Log lines of source "kvoMusic" that begin with `prefix`.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& message : Messages("kvoMusic")) {
      if (message.rfind(prefix, 0) == 0) found.push_back(message);
    }
    return found;
  }

 private:
  RuntimeState state_;
  bool ready_ = false;
};

}  // namespace kvo::runtime
