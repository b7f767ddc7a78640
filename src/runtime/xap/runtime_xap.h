#pragma once

// The plug-in's xAP window for its SliMP3 players: the shared window code
// (players/slimp3/slimp3_form.h) on the plug-in's host loop, settings, slots,
// log and host variables. Made with the player context, before the slots;
// host thread only.

#include <memory>

#include "players/slimp3/slimp3_form.h"

namespace kvo::runtime {

struct RuntimeState;

class RuntimeXapHost final : public Slimp3FormHost {
 public:
  explicit RuntimeXapHost(RuntimeState& state) noexcept : state_(state) {}

  // A UDP link on the host thread's loop. Throws without the host's callback object.
  std::unique_ptr<xap::Link> CreateLink() override;
  EventLoop& Loop() override;
  std::string InterfaceAddress() override;
  std::string BroadcastAddress() override;
  std::vector<std::shared_ptr<Player>> SliMP3Slots() override;
  void SetXapStarted(bool started) override;
  void WriteLog(std::string_view source, std::string_view message) override;
  void LogError(std::string_view message, const std::exception& error) override;
  bool DebugMode() override;
  void CreateVar(std::string_view name) override;
  void SaveVar(std::string_view name, const std::string& value) override;
  void DeleteVar(std::string_view name) override;

 private:
  RuntimeState& state_;
};

// The host and the window, together.
struct RuntimeXap {
  explicit RuntimeXap(RuntimeState& state) : host(state), form(host) {}
  RuntimeXapHost host;
  Slimp3Form form;
};

// Loads the xAP window unless it is loaded: the start of the link that a
// browser or a voice command on the first SliMP3 slot asks for.
void LoadSlimp3Form(RuntimeState& state);

}  // namespace kvo::runtime
