#include "kvohost/kvo_host.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "common/asio.h"
#include "common/file_copy.h"
#include "common/text.h"
#include "common/trap.h"
#include "kvohost/demo/demo_house.h"
#include "kvohost/stop_signals.h"
#include "platform/ini/ini_file.h"

namespace kvo::host {
namespace {

constexpr const char* kPluginLibrary = "libhspi_kvoMusic.so";
constexpr const char* kManagementProgram = "kvoMusicManagement";
constexpr const char* kScaleImageProgram = "ScaleImage";
constexpr const char* kCacheProgram = "kvoMusicCacheMP3";
constexpr const char* kServerProgram = "kvoMusicServer";

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the kvohost program's folder: " + error.message());
  return self.parent_path();
}

// Puts a link to one of our programs beside kvohost at the place in the host
// folder where the plug-in starts it (the setup window the maintenance
// program, the cover frame ScaleImage, the media player its cache program; the
// start-up copies the remote player server from there),
// under the program's name or the one the plug-in starts it by.
void LinkProgram(const std::filesystem::path& programs, LocalHost& host, const char* name,
                 const std::filesystem::path& folder, const char* link_name = nullptr) {
  const auto program = programs / name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(program, error)) return;
  const auto link = folder / (link_name != nullptr ? link_name : name);
  if (std::filesystem::is_symlink(link, error) && std::filesystem::read_symlink(link, error) == program) return;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(link, error))) return;
  std::filesystem::remove(link, error);
  std::filesystem::create_symlink(program, link, error);
  if (error) host.writelog("Host", "Cannot link " + link.string() + ": " + error.message());
}

// Copies each default file of a host folder (the folder mirrors the host
// folder's layout) that the host folder does not have yet; never replaces one.
void InstallDefaultFiles(const std::filesystem::path& defaults, LocalHost& host) {
  std::error_code error;
  if (!std::filesystem::is_directory(defaults, error)) {
    host.writelog("Host", "No default files at " + defaults.string());
    return;
  }
  for (auto it = std::filesystem::recursive_directory_iterator(defaults, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const auto target = host.Home() / std::filesystem::relative(it->path(), defaults);
    std::error_code no_folder;  // told by the copy
    std::filesystem::create_directories(target.parent_path(), no_folder);
    try {
      CopyFileWhole(it->path(), target, {.keep_existing = true});
    } catch (const std::exception& failure) {
      host.writelog("Host", "A default file is not installed: " + std::string(failure.what()));
    }
  }
}

// The web server's limits; the most open connections come from the host's
// settings ([Settings] svrmaxconnections in settings.ini), a whole number
// from 1 to 100000, else the default.
HttpServer::Options ServerOptions(LocalHost& host) {
  HttpServer::Options options;
  const std::string text = std::string(Trim(host.GetINISetting("Settings", "svrmaxconnections", "", "settings.ini")));
  if (text.empty()) return options;
  std::size_t connections = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), connections);
  if (error == std::errc() && end == text.data() + text.size() && connections >= 1 && connections <= 100000) {
    options.max_connections = connections;
  } else {
    host.writelog("Host", "svrmaxconnections " + text + " is not a number from 1 to 100000; the web server takes " +
                              std::to_string(options.max_connections) + " connections at most");
  }
  return options;
}

// Refuses, with the reason, a settings file of the host folder that the
// settings store would have to wait on or read without end: one that is not a
// regular file (a FIFO, a link to a device) or past the size a settings file
// may have. The tables file is checked as the host reads it.
void CheckSettingsFiles(const std::filesystem::path& home) {
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(home / "Config", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (EqualsNoCase(it->path().extension().string(), ".ini")) ini::CheckFile(it->path());
  }
}

// What kvohost prints once it listens: "listening on" the site's address.
// Bound to every address, that address is this computer's own loopback one,
// and the lines after it name where a phone or another computer of the house
// opens the music interface: this computer's interface addresses, then its
// names.
std::string ListeningText(const std::string& bound, unsigned port, const std::vector<std::string>& names) {
  const bool ipv6 = bound == "::";
  if (bound != "0.0.0.0" && !ipv6) return "listening on http://" + UrlHost(bound) + ":" + std::to_string(port) + "\n";
  const std::string at = ":" + std::to_string(port) + "/kvoMusic/kvoMusic.asp";
  std::string text = "listening on http://" + std::string(ipv6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port) +
                     " and on every address of this computer; from a phone or another computer of the house, "
                     "open the music interface at:\n";
  for (const std::string& address : ReachableAddresses(ipv6)) text += "  http://" + UrlHost(address) + at + "\n";
  for (const std::string& name : names) {
    if (name.find("localhost") == std::string::npos) text += "  http://" + name + at + "\n";
  }
  return text;
}

}  // namespace

KvoHost::KvoHost(const KvoHostOptions& options) : options_(options) {
  const std::string cannot_use = "cannot use the host folder " + options_.home.string() + ": ";
  try {
    LocalHost::CreateHostFolder(options_.home);
    folder_lock_.emplace(options_.home);
  } catch (const HostFolderLock::InUse&) {
    throw;
  } catch (const std::exception& error) {
    throw std::runtime_error(cannot_use + error.what());
  }
  try {
    CheckSettingsFiles(options_.home);
    host_.emplace(options_.home, loop_, LocalHost::Options{.log_max_bytes = options_.log_max_bytes});
    // The programs the host starts (the jukebox program) find its folder here.
    ::setenv("KVO_HOME", std::filesystem::absolute(options_.home).c_str(), 1);
  } catch (const std::exception& error) {
    throw std::runtime_error(cannot_use + error.what());
  }

  // The login and the plain files the site's trust rule admits are answered
  // on the web server's threads; everything else reaches the host thread
  // (site_roads.h).
  login_.emplace(host_->Home() / "Config", ini::Notifications::kTold);
  roads_.emplace(loop_, *login_, host_->Home() / "html");
  // The computer's names, read again on the server's thread when the hosts
  // file changes.
  names_ = std::make_shared<ComputerNames>();
  HttpServer::Options server_options = roads_->With(ServerOptions(*host_));
  server_options.watched.push_back({names_->ChangeDescriptor(), [names = names_] { names->Told(); }});
  server_.emplace(options_.bind, options_.port, roads_->Worker(), server_options);

  // Where the site is, as the host's own settings keep it: the plug-in builds
  // the addresses of its pages from them.
  try {
    host_->SaveINISetting("Settings", "svrip", server_->Address(), "settings.ini");
    host_->SaveINISetting("Settings", "svrport", std::to_string(server_->Port()), "settings.ini");
  } catch (const std::exception& error) {
    LogHost(std::string("Cannot record the web server's address: ") + error.what());
  }
}

int KvoHost::Serve() {
  const std::filesystem::path programs = ExecutableFolder();
  LoadPlugins(programs);
  PrepareHostFolder(programs);
  ConnectPlugins(programs);

  // A stop signal is taken at once (a hook the host thread waits for ends
  // its wait, StopSignals::Asked); the loop stops the plug-ins once the
  // handler that ran then has returned: it still uses what they own (a
  // player's member waiting for its program lets pending events run).
  StopSignals stop_signals;
  host_->SetStopAsked(&StopSignals::Asked);
  boost::asio::posix::stream_descriptor stop_asked(loop_.Context(), ::dup(stop_signals.Descriptor()));
  stop_asked.async_wait(boost::asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& error) {
    if (!error) loop_.OutsideHandlers([this] { StopPlugins(); });
  });
  loop_.Post([this] { Start(); });
  loop_.Run();

  ShutDown();
  return 0;
}

void KvoHost::LoadPlugins(const std::filesystem::path& programs) {
  library_.emplace(programs / kPluginLibrary);
  for (const auto& file : options_.plugins) siblings_.push_back(std::make_unique<PluginLibrary>(file));
}

void KvoHost::PrepareHostFolder(const std::filesystem::path& programs) {
  // Before the plug-in starts: its start-up reads some of these files.
  InstallDefaultFiles(programs.parent_path() / "share" / "kvoMusic" / "defaults", *host_);
  write_demo_ = options_.demo && demo::IsNewHostFolder(host_->Home());
  if (!write_demo_) return;
  try {
    demo::WriteDemoHouse(*host_, programs);
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("cannot write the demo house: ") + error.what());
  }
}

void KvoHost::ConnectPlugins(const std::filesystem::path& programs) {
  HostPlugin& plugin = library_->Plugin();
  plugin_name_ = plugin.Name();
  site_.emplace(*host_, &plugin, names_);
  roads_->SetSite(*site_);
  host_->AddPlugin(library_->Object());
  for (const auto& sibling : siblings_) host_->AddPlugin(sibling->Object());
  LinkProgram(programs, *host_, kManagementProgram, host_->Home() / "bin" / "kvoMusic");
  LinkProgram(programs, *host_, kScaleImageProgram, host_->Home());
  LinkProgram(programs, *host_, kCacheProgram, host_->Home() / "Scripts" / "kvoMusic", "kvoMusicCacheMP3.vbs");
  LinkProgram(programs, *host_, kServerProgram, host_->Home() / "bin" / "kvoMusic");
  host_->SetPluginCall([this](const std::string& name, const std::string& member) { CallPlugin(name, member); });
}

void KvoHost::Start() {
  // Every plug-in has its callback before any starts: kvoMusic's start-up
  // may already call the others.
  std::vector<HostPlugin*> started{&library_->Plugin()};
  for (const auto& sibling : siblings_) started.push_back(&sibling->Plugin());
  for (HostPlugin* each : started) {
    RunTrapped([&] { each->RegisterCallback(*host_); },
               [&](const std::exception& e) { LogHost(std::string("RegisterCallback failed: ") + e.what()); });
  }
  for (HostPlugin* each : started) {
    RunTrapped([&] { each->InitIO(0); },
               [&](const std::exception& e) { LogHost(std::string("InitIO failed: ") + e.what()); });
  }
  // The plug-in's start-up has made the library database the runs fill.
  if (write_demo_) demo::RunDemoMaintenance(*host_);
  const std::size_t asked = server_->MaxConnections();
  server_->Start();
  if (server_->MaxConnections() < asked) {
    LogHost("The web server takes " + std::to_string(server_->MaxConnections()) + " connections at most, not " +
            std::to_string(asked) + ": the limit of open files holds no more with a file each");
  }
  std::fputs(ListeningText(server_->Address(), server_->Port(), names_->OwnNames()).c_str(), stdout);
  std::fflush(stdout);
  names_->Start();
}

void KvoHost::StopPlugins() {
  const auto log_failure = [this](const std::exception& e) { LogHost(std::string("ShutdownIO failed: ") + e.what()); };
  RunTrapped([&] { library_->Plugin().ShutdownIO(); }, log_failure);
  for (const auto& sibling : siblings_) RunTrapped([&] { sibling->Plugin().ShutdownIO(); }, log_failure);
  loop_.Stop();
}

void KvoHost::ShutDown() {
  server_->Stop();
  site_.reset();
  // Each step of the shutdown on its own: one that fails is logged and the
  // others still run.
  const auto log_failure = [this](const char* what) {
    return [this, what](const std::exception& e) { LogHost(std::string(what) + e.what()); };
  };
  RunTrapped([&] { library_->DestroyPlugin(); }, log_failure("Destroying the plug-in failed: "));
  for (const auto& sibling : siblings_) {
    RunTrapped([&] { sibling->DestroyPlugin(); }, log_failure("Destroying a plug-in failed: "));
  }
  host_.reset();  // saves the tables; a failure is logged
}

void KvoHost::CallPlugin(const std::string& name, const std::string& member) {
  HostPlugin& plugin = library_->Plugin();
  if (!EqualsNoCase(name, plugin_name_)) {
    for (const auto& sibling : siblings_) {
      if (!EqualsNoCase(sibling->Plugin().Name(), name)) continue;
      const auto failed = [&](const std::exception& e) {
        LogHost("The plug-in member " + name + "." + member + " failed: " + e.what());
      };
      return RunTrapped([&] { sibling->Plugin().CallMember(member, {}); }, failed);
    }
    LogHost("No plug-in " + name + " for " + member);
  } else if (EqualsNoCase(member, "VREvent")) {
    plugin.VREvent();
  } else if (EqualsNoCase(member, "IsSpeakingEvent")) {
    plugin.IsSpeakingEvent();
  } else {
    LogHost("The plug-in member " + member + " cannot be called by an event");
  }
}

void KvoHost::LogHost(const std::string& line) { host_->writelog("Host", line); }

}  // namespace kvo::host
