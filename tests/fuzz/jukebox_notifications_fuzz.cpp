// Notification sequences of the jukebox into the notification handler, one
// notification a line, and the first line also as a template: the handler
// must keep a usable state whatever arrives, and never ask the jukebox for
// more than a playlist's or search list's worth at once.

#include <memory>
#include <string>

#include "fuzz_target.h"
#include "platform/slinke/fake_slinke.h"
#include "players/cdj/jukebox_link.h"
#include "players/cdj/no_jukebox.h"

namespace {

class FuzzHost final : public kvo::cdj::NoJukeboxHost {
 public:
  kvo::slinke::FakeSlinke* control = nullptr;
  bool load_timeout = false;

  kvo::cdj::JukeboxSettings Settings() override {
    kvo::cdj::JukeboxSettings settings;
    settings.gPopulateTTFDevices = true;
    settings.roles.explode = "z10";
    settings.roles.status = "z63";
    return settings;
  }
  std::unique_ptr<kvo::slinke::SlinkeControl> OpenControl() override {
    auto made = std::make_unique<kvo::slinke::FakeSlinke>();
    control = made.get();
    return made;
  }
  bool LoadTimeoutEnabled() override { return load_timeout; }
  void StartLoadTimeout() override { load_timeout = true; }
  void StopLoadTimeout() override { load_timeout = false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzHost host;
  bool initialized = false;
  kvo::cdj::JukeboxLink link(host, initialized);
  link.EnsureInitialized();
  KVO_FUZZ_CHECK(initialized && host.control != nullptr);

  kvo::fuzz::Pieces lines(kvo::fuzz::Bytes(data, size), '\n');
  const std::string first(lines.Next());
  const std::string expanded = link.ConvertTemplate(first, 1);
  for (std::string_view line = first;; line = lines.Next()) {
    host.control->calls.clear();
    host.control->Raise(std::string(line));
    const kvo::cdj::CDJState& state = link.State();
    KVO_FUZZ_CHECK(state.playlist_size >= 0 && state.playlist_size <= kvo::cdj::kMaxRow);
    KVO_FUZZ_CHECK(state.search_size >= 0 && state.search_size <= kvo::cdj::kMaxRow);
    KVO_FUZZ_CHECK(host.control->calls.size() <= kvo::cdj::kMaxRow + 5);
    if (lines.Rest().empty()) break;
  }
  // The queue only grows while the start-up timer runs.
  KVO_FUZZ_CHECK(link.gSlinkeQueue().empty() || host.load_timeout);
  return 0;
}
