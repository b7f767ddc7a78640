#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/vb.h"
#include "platform/host/local_host.h"
#include "players/basic_player.h"
#include "runtime/runtime_state.h"
#include "support/host_fixture.h"

namespace kvo::runtime {

// A player whose status the test sets; counts the transport calls it gets.
class TestPlayer final : public BasicPlayer {
 public:
  TestPlayer(std::string name, std::string status) : BasicPlayer(PlayerType::Winamp, ".m3u") {
    SetName(std::move(name));
    SetAvailable(true);
    status_ = std::move(status);
  }
  std::string GetPlayerStatus() override { return status_; }
  void PlayPlayer() override {
    ++plays;
    status_ = "playing";
  }
  void PausePlayer() override {
    ++pauses;
    status_ = "paused";
  }
  void StopPlayer() override { status_ = "stopped"; }

  int plays = 0;
  int pauses = 0;

 private:
  std::string status_;
};

// The plug-in's state on a real host stand-in over a fresh temporary host
// folder, with house code "M". The host generation is chosen per test.
class DeviceFixture : public test::HostFixture {
 protected:
  DeviceFixture() { UseHost(true, "2.5.0.81"); }

  // A newer or older host of that version; gMaxDeviceUnit as the start-up sets it.
  void UseHost(bool newer, const std::string& version) {
    Host().SaveINISetting("Settings", "Version", version, "settings.ini");
    state_.host.Attach(&Host(), &Host());
    state_.gIsHS2 = newer;
    state_.gHouseCode = "M";
    state_.gMaxDeviceUnit = 98;
  }

  // A device made directly in the host's table.
  host::DeviceRecord& MakeDevice(const std::string& code, const std::string& name,
                                 const std::string& interface_name = "kvoMusic") {
    host::DeviceRecord& device = Host().Tables().NewDevice(name);
    device.fields["hc"] = Variant(code.substr(0, 1));
    device.fields["dc"] = Variant(code.substr(1));
    device.fields["interface"] = Variant(interface_name);
    device.fields["location"] = Variant("Music");
    return device;
  }

  host::DeviceRecord* Device(const std::string& code) { return Host().Tables().DeviceByCode(code); }

  std::string Field(const std::string& code, const std::string& field) {
    host::DeviceRecord* device = Device(code);
    if (device == nullptr) return "<none>";
    const auto found = device->fields.find(field);
    return found == device->fields.end() ? std::string() : ToText(found->second);
  }

  TestPlayer& AddPlayer(int slot, const std::string& name, bool enabled = true,
                        const std::string& status = "stopped") {
    auto player = std::make_shared<TestPlayer>(name, status);
    player->SetIndex(static_cast<std::int16_t>(slot));
    state_.slots.Put(slot, player);
    state_.slots.gPlayerEnabled[slot] = enabled;
    if (slot > state_.slots.gMaxPlayer) state_.slots.gMaxPlayer = static_cast<std::int16_t>(slot);
    state_.slots.gPlayerTotal = static_cast<std::int16_t>(state_.slots.gMaxPlayer + 1);
    return *player;
  }

  // A "kvoMusic" line whose message starts with `message`.
  bool Logged(const std::string& message) { return LoggedStarting("kvoMusic", message); }

  RuntimeState state_;
};

// The same, run once on each host generation.
class BothHosts : public DeviceFixture, public ::testing::WithParamInterface<bool> {
 protected:
  BothHosts() { UseHost(GetParam(), GetParam() ? "2.5.0.81" : "1.7.44"); }
};

inline std::string HostName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Newer" : "Older"; }

}  // namespace kvo::runtime
