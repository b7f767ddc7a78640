#pragma once

// The plug-in's link with the CDJ jukebox program: the shared jukebox code
// (players/cdj/jukebox_link.h) on the plug-in's host, devices, settings,
// library, covers and timer window. Made with the player context, before the
// slots; host thread only.

#include <memory>

#include "players/cdj/jukebox_host.h"
#include "players/cdj/jukebox_link.h"

namespace kvo::script {
class HostScriptObject;
}

namespace kvo::runtime {

struct RuntimeState;

class RuntimeJukeboxHost final : public cdj::JukeboxHost {
 public:
  explicit RuntimeJukeboxHost(RuntimeState& state);
  ~RuntimeJukeboxHost() override;

  cdj::JukeboxSettings Settings() override;
  // A control listening on the Slink-e socket of the windows folder, on the
  // host thread's loop. Throws without the host's callback object.
  std::unique_ptr<slinke::SlinkeControl> OpenControl() override;
  std::string LinkName() override;
  // The timer window's CDJLoadTimeout (loading the window on first use).
  bool LoadTimeoutEnabled() override;
  void StartLoadTimeout() override;
  void StopLoadTimeout() override;

  void WriteLog(std::string_view source, std::string_view message) override;
  void LogError(std::string_view message, const std::exception& error) override;
  void SetDeviceString(const std::string& code, const std::string& text) override;
  void SetDeviceStatus(const std::string& code, int status) override;
  bool IsON(const std::string& code) override;
  void speak(const std::string& text) override;
  void CreateVar(std::string_view name) override;
  void SaveVar(std::string_view name, const std::string& value) override;
  void DeleteVar(std::string_view name) override;
  script::ScriptHostObject* HostObject() override;
  std::string PlayerDeviceCode(int slot, bool playlist_status) override;
  void UpdateCompositeStatus(const std::string& code, int status) override;
  void ToggleDevice(const std::string& code) override;
  std::string GetLibraryLyrics(const std::string& track, const std::string& cdjid) override;
  std::string CleanUpCover(std::string_view text) override;
  std::string NoNasties(std::string_view text) override;
  std::string GetRandomSplash() override;
  void ResizeCover(const std::string& file, const std::string& caption) override;

 private:
  RuntimeState& state_;
  std::unique_ptr<script::HostScriptObject> host_object_;
};

// The host and the link, together.
struct RuntimeJukebox {
  explicit RuntimeJukebox(RuntimeState& state);
  RuntimeJukeboxHost host;
  cdj::JukeboxLink link;
};

}  // namespace kvo::runtime
