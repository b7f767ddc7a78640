#pragma once

// The jukebox link of a program that has no jukebox program to reach (tests,
// a context without a host): its control takes every call and reaches no
// jukebox, its host has no devices, no log and no start-up timer. The CDJ
// players of such a program answer from its state and send nothing anywhere.

#include <memory>

#include "players/cdj/jukebox_host.h"
#include "players/cdj/jukebox_link.h"

namespace kvo::cdj {

class NoJukeboxHost final : public JukeboxHost {
 public:
  JukeboxSettings Settings() override { return {}; }
  std::unique_ptr<slinke::SlinkeControl> OpenControl() override;
  bool LoadTimeoutEnabled() override { return false; }
  void StartLoadTimeout() override {}
  void StopLoadTimeout() override {}
};

struct NoJukebox {
  NoJukeboxHost host;
  bool initialized = false;
  JukeboxLink link{host, initialized};
};

}  // namespace kvo::cdj
