#pragma once

// The jukebox link of a program that has no jukebox program to reach (tests,
// a context without a host): its control takes every call and reaches no
// jukebox, its host has no devices, no log and no start-up timer. The CDJ
// players of such a program answer from its state and send nothing anywhere.

#include <memory>

#include "players/cdj/jukebox_host.h"
#include "players/cdj/jukebox_link.h"

namespace kvo::cdj {

class NoJukeboxHost : public JukeboxHost {
 public:
  JukeboxSettings Settings() override { return {}; }
  std::unique_ptr<slinke::SlinkeControl> OpenControl() override;
  bool LoadTimeoutEnabled() override { return false; }
  void StartLoadTimeout() override {}
  void StopLoadTimeout() override {}
  void WriteLog(std::string_view, std::string_view) override {}
  void LogError(std::string_view, const std::exception&) override {}
  void CreateVar(std::string_view) override {}
  void SaveVar(std::string_view, const std::string&) override {}
  void DeleteVar(std::string_view) override {}
};

struct NoJukebox {
  NoJukeboxHost host;
  bool initialized = false;
  JukeboxLink link{host, initialized};
};

}  // namespace kvo::cdj
