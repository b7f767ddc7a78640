// The host's device commands and button presses on the plug-in's devices
// (texts a person types on the host's device page). Whatever they hold, the
// plug-in answers without a fault, and a command for another house code
// reaches no player.

#include <memory>
#include <string>
#include <vector>

#include "common/event_loop.h"
#include "common/text.h"
#include "fuzz_target.h"
#include "platform/host/local_host.h"
#include "players/basic_player.h"
#include "plugin/hspi.h"
#include "runtime/devices/device_helpers.h"

namespace {

// A player that counts the commands it receives.
class CountingPlayer final : public kvo::BasicPlayer {
 public:
  explicit CountingPlayer(int& calls) : BasicPlayer(kvo::PlayerType::Winamp, ".m3u"), calls_(calls) {}
  void LoadPlaylist(const std::string&) override { ++calls_; }
  void ShufflePlaylist() override { ++calls_; }
  void PlayPlaylist() override { ++calls_; }
  void PlayPlayer() override { ++calls_; }
  void PausePlayer() override { ++calls_; }
  void StopPlayer() override { ++calls_; }
  void SetVolume(std::int16_t) override { ++calls_; }
  void SetStopCount(std::int16_t value) override {
    BasicPlayer::SetStopCount(value);
    ++calls_;
  }

 private:
  int& calls_;
};

struct Plugin {
  Plugin() {
    const std::filesystem::path home = kvo::fuzz::ProcessFolder("device_commands") / "home";
    kvo::host::LocalHost::CreateHostFolder(home);
    loop.SentQueue().BindToCurrentThread();
    host = std::make_unique<kvo::host::LocalHost>(home, loop, kvo::host::LocalHost::Options{false});
    plugin.RegisterCallback(*host);
    kvo::runtime::RuntimeState& state = plugin.State();
    state.gHouseCode = "Q";
    state.gMaxDeviceUnit = 42;
    state.slots.gMaxPlayer = 2;
    for (int slot = 0; slot <= 2; ++slot) {
      auto player = std::make_shared<CountingPlayer>(calls);
      player->SetName("Winamp " + std::to_string(slot + 1));
      player->SetAvailable(slot != 1);
      state.slots.Put(slot, player);
      state.slots.gPlayerEnabled[slot] = slot != 1;
    }
    kvo::runtime::AssignSpecificDevice(state, "Q41", "Music", "Party", "kvoMusic");
    kvo::runtime::AssignSpecificDevice(state, "Q42", "Music", "Best..Of", "kvoMusic");
  }
  ~Plugin() { plugin.ShutdownIO(); }

  kvo::EventLoop loop;
  std::unique_ptr<kvo::host::LocalHost> host;
  kvo::plugin::hspi plugin;
  int calls = 0;
};

std::int16_t Number(std::string_view text) {
  std::int16_t value = 0;
  for (const char c : text) value = static_cast<std::int16_t>(value * 10 + (static_cast<unsigned char>(c) % 10));
  return value;
}

}  // namespace

// Input: house code LF unit LF command LF value LF button text (the rest).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  kvo::fuzz::Pieces pieces(kvo::fuzz::Bytes(data, size), '\n');
  const std::string house_code(pieces.Next());
  const std::string unit(pieces.Next());
  const std::int16_t command = Number(pieces.Next());
  const std::int16_t value = Number(pieces.Next());
  const std::string button(pieces.Rest());

  plugin->calls = 0;
  plugin->plugin.SetIO(kvo::Variant(), house_code, unit, command, value, 0, 0);
  if (!kvo::EqualsNoCase(house_code, "Q")) KVO_FUZZ_CHECK(plugin->calls == 0);
  plugin->plugin.ButtonPress(kvo::Variant(button));
  plugin->loop.Poll();
  return 0;
}
