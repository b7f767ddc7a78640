/*
 * Supplies the server's side of the jukebox link. ServerJukebox joins a host, which provides
 * settings, the control, the start-up timer and logging, to a link built on it; a timer that fires
 * goes back through the host's callback into the link. The event loop comes after construction,
 * through AttachLoop, and OpenControl and StartLoadTimeout throw until then. The functions at the
 * end read the registry file afresh on each call and turn an exception into "not configured".
 */
#include "server/server_jukebox.h"

#include "common/event_loop.h"
#include "common/vb_error.h"
#include "library/library_location.h"
#include "platform/ini/ini_file.h"
#include "platform/slinke/slinke.h"
#include "server/homeseer.h"
#include "server/pending_reply.h"
#include "server/server_state.h"

namespace kvo::server {

namespace {
constexpr std::chrono::milliseconds kLoadTimeout{30000};
}

ServerJukeboxHost::ServerJukeboxHost(Homeseer& hs, PendingReply& pending, const ServerSettings& settings) noexcept
    : hs_(hs), pending_(pending), settings_(settings) {}

// Defined here because the header only forward-declares Timer, and destroying the unique_ptr needs
// the complete type.
ServerJukeboxHost::~ServerJukeboxHost() = default;

// Built anew on each call, so a later SetOwnFolders or a change in the referenced ServerSettings
// shows in the next result.
cdj::JukeboxSettings ServerJukeboxHost::Settings() {
  cdj::JukeboxSettings settings;
  settings.gHomeseerComputer = settings_.gHomeseerComputer;
  settings.coverPath = settings_.coverPath;
  settings.gServerBuild = true;
  settings.own_library = own_folders_.library;
  return settings;
}

std::unique_ptr<slinke::SlinkeControl> ServerJukeboxHost::OpenControl() {
  if (loop_ == nullptr) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  return slinke::OpenSocketSlinke(loop_->Context(), slinke::DefaultSocketPath());
}

std::string ServerJukeboxHost::LinkName() { return slinke::DefaultSocketPath().native(); }

bool ServerJukeboxHost::LoadTimeoutEnabled() { return load_timeout_ && load_timeout_->Enabled(); }

void ServerJukeboxHost::StartLoadTimeout() {
  if (loop_ == nullptr) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  // One timer is made on the first start and reused. Its callback captures this and reads fired_
  // only when it fires, so the host must stay at its address, but the handler may be set or
  // replaced later.
  if (!load_timeout_) {
    load_timeout_ = std::make_unique<Timer>(*loop_, [this] {
      if (fired_) fired_();
    });
  }
  load_timeout_->SetInterval(kLoadTimeout);
  load_timeout_->SetEnabled(true);
}

void ServerJukeboxHost::StopLoadTimeout() {
  if (load_timeout_) load_timeout_->SetEnabled(false);
}

void ServerJukeboxHost::WriteLog(std::string_view source, std::string_view message) { hs_.Writelog(source, message); }

void ServerJukeboxHost::LogError(std::string_view message, const std::exception& error) {
  if (message == "CDJLoadTimeout_Timer") {
    pending_.Append("; CDJLoadTimeout_Timer " + std::string(error.what()));
  } else {
    hs_.ReportError("kvoMusic", message, error.what());
  }
}

ServerJukebox::ServerJukebox(Homeseer& hs, PendingReply& pending, const ServerSettings& settings, bool& initialized)
    : host(hs, pending, settings), link(host, initialized) {
  // The lambda holds this, so a ServerJukebox must not be copied or moved once built. The host is
  // declared before the link because the link's constructor takes it.
  host.OnLoadTimeout([this] { link.LoadTimeoutFired(); });
  // No jukebox has linked up with this program yet: until one does, a poll
  // that finds no jukebox program running shows the jukebox gone
  // ("unloaded"), not an empty status word (the computer restarted, its
  // jukebox with it). A jukebox program that runs on links up again.
  link.State().link_ended = true;
}

// Changes only its own copy of the services; that copy holds a plain pointer, so the link must
// outlive it.
PlayerServices WithJukebox(PlayerServices services, cdj::JukeboxLink& link) noexcept {
  services.jukebox = &link;
  return services;
}

bool SlinkeServerInstalled(const std::filesystem::path& home) noexcept {
  try {
    // An empty home would make the path relative and read Config under the working directory.
    if (home.empty()) return false;
    const ini::IniFile registry = ini::IniFile::Load(home / "Config" / std::string(library::kRegistryFile));
    return !registry.Get(library::kSlinkeServerOptionsKey, "COM Ports to Check", "").empty();
  } catch (...) {
    return false;
  }
}

JukeboxOwnFolders JukeboxOwnFoldersIn(const std::filesystem::path& home) noexcept {
  try {
    if (home.empty()) return {};
    const ini::IniFile registry = ini::IniFile::Load(home / "Config" / std::string(library::kRegistryFile));
    JukeboxOwnFolders folders{registry.Get(library::kCDJOptionsKey, "Playlist Directory", ""),
                              registry.Get(library::kCDJOptionsKey, "New DB Path", "")};
    // "/music/lists" becomes "/music/lists/"; an unset folder stays empty, since adding the slash
    // would turn it into the root directory.
    if (!folders.playlists.empty() && !folders.playlists.ends_with('/')) folders.playlists += '/';
    return folders;
  } catch (...) {
    return {};
  }
}

}  // namespace kvo::server
