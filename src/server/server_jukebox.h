#pragma once

// The server's link with a CDJ jukebox program on this computer: the shared
// jukebox code (players/cdj/jukebox_link.h) on the server's host substitute,
// whose device, speech and variable calls do nothing and whose log calls go
// into the pending reply text; its own Slink-e listener, command queue and
// 30-second start-up timer. Host thread only.

#include <filesystem>
#include <memory>
#include <optional>

#include "players/cdj/jukebox_host.h"
#include "players/cdj/jukebox_link.h"
#include "players/player_services.h"

namespace kvo {
class EventLoop;
class Timer;
}  // namespace kvo

namespace kvo::server {

class Homeseer;
class PendingReply;
struct ServerSettings;

// The jukebox program's own folders on this computer, from its options in the
// registry file Config/registry.ini of a host folder: where it keeps its
// playlists ("Playlist Directory", ending in "/") and its library ("New DB
// Path"). Empty where not set.
struct JukeboxOwnFolders {
  std::string playlists;
  std::string library;
};

class ServerJukeboxHost final : public cdj::JukeboxHost {
 public:
  ServerJukeboxHost(Homeseer& hs, PendingReply& pending, const ServerSettings& settings) noexcept;
  ~ServerJukeboxHost() override;

  // The loop the control and the timer run on; set before the first use.
  void AttachLoop(EventLoop& loop) noexcept { loop_ = &loop; }
  // What the start-up timer runs when it fires.
  void OnLoadTimeout(std::function<void()> fired) { fired_ = std::move(fired); }
  // Where the jukebox keeps its playlists and its library.
  void SetOwnFolders(JukeboxOwnFolders folders) { own_folders_ = std::move(folders); }
  const JukeboxOwnFolders& OwnFolders() const noexcept { return own_folders_; }

  cdj::JukeboxSettings Settings() override;
  std::unique_ptr<slinke::SlinkeControl> OpenControl() override;
  std::string LinkName() override;
  bool LoadTimeoutEnabled() override;
  void StartLoadTimeout() override;
  void StopLoadTimeout() override;
  void WriteLog(std::string_view source, std::string_view message) override;
  // "; CDJLoadTimeout_Timer " and the description for the start-up timer's
  // failures; every other one reported with source "kvoMusic".
  void LogError(std::string_view message, const std::exception& error) override;
  // The server has no host variables.
  void CreateVar(std::string_view) override {}
  void SaveVar(std::string_view, const std::string&) override {}
  void DeleteVar(std::string_view) override {}

 private:
  Homeseer& hs_;
  PendingReply& pending_;
  const ServerSettings& settings_;
  EventLoop* loop_ = nullptr;
  std::unique_ptr<Timer> load_timeout_;
  std::function<void()> fired_;
  JukeboxOwnFolders own_folders_;
};

struct ServerJukebox {
  // `initialized` is the state's gSlinkeInitialized.
  ServerJukebox(Homeseer& hs, PendingReply& pending, const ServerSettings& settings, bool& initialized);
  ServerJukeboxHost host;
  cdj::JukeboxLink link;
};

// The services with the jukebox link.
PlayerServices WithJukebox(PlayerServices services, cdj::JukeboxLink& link) noexcept;

// Whether the Slink-e server is configured on this computer: its option "COM
// Ports to Check" in the registry file Config/registry.ini of `home` is
// present and not empty. Never throws.
bool SlinkeServerInstalled(const std::filesystem::path& home) noexcept;

// The jukebox program's own folders in the registry file of `home`. Never throws.
JukeboxOwnFolders JukeboxOwnFoldersIn(const std::filesystem::path& home) noexcept;

}  // namespace kvo::server
