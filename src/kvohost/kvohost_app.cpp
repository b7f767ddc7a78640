#include "kvohost/kvohost_app.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/asio.h"
#include "common/event_loop.h"
#include "common/text.h"
#include "common/trap.h"
#include "kvohost/demo/demo_house.h"
#include "kvohost/host_site.h"
#include "kvohost/http_server.h"
#include "kvohost/plugin_library.h"
#include "kvohost/site_login.h"
#include "platform/host/folder/host_folder_lock.h"
#include "platform/host/local_host.h"
#include "platform/ini/ini_file.h"

namespace kvo::host {
namespace {

constexpr const char* kPluginLibrary = "libhspi_kvoMusic.so";
constexpr const char* kManagementProgram = "kvoMusicManagement";
constexpr const char* kScaleImageProgram = "ScaleImage";
constexpr const char* kCacheProgram = "kvoMusicCacheMP3";
constexpr const char* kServerProgram = "kvoMusicServer";
constexpr const char* kUsage =
    "usage: kvohost --home DIR [--demo] [--port N] [--bind ADDR] [--plugin FILE]... [--log-max-bytes N]\n"
    "       (--demo: a new host folder becomes a small demo house; --log-max-bytes: the host log's\n"
    "       bound, 10 MiB unless given, 0 for none, past which it moves to host.log.1)\n"
    "       kvohost --home DIR --set-password USER   (reads the password from stdin)";

struct Arguments {
  std::filesystem::path home;
  unsigned short port = 8080;
  std::string bind = "127.0.0.1";
  // --set-password: store this user's password hash for the site's login and exit.
  std::string set_password_user;
  // --plugin: further plug-in libraries, loaded after kvoMusic in this order.
  std::vector<std::filesystem::path> plugins;
  // --demo: a host folder without the plug-in's settings gets the demo house.
  bool demo = false;
  std::uintmax_t log_max_bytes = HostLogFile::kDefaultMaxBytes;
};

// Fails with the reason as the message of a std::invalid_argument.
Arguments ParseArguments(int argc, char** argv) {
  Arguments arguments;
  bool have_home = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") throw std::invalid_argument(kUsage);
    if (option == "--demo") {
      arguments.demo = true;
      continue;
    }
    if (i + 1 >= argc) throw std::invalid_argument("missing value after " + option);
    const std::string value = argv[++i];
    if (option == "--home") {
      if (value.empty()) throw std::invalid_argument("empty --home");
      arguments.home = value;
      have_home = true;
    } else if (option == "--port") {
      std::size_t used = 0;
      unsigned long port = 0;
      try {
        port = std::stoul(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != value.size() || port > 65535) throw std::invalid_argument("not a port: " + value);
      arguments.port = static_cast<unsigned short>(port);
    } else if (option == "--log-max-bytes") {
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), arguments.log_max_bytes);
      if (error != std::errc() || end != value.data() + value.size()) throw std::invalid_argument("not a size: " + value);
    } else if (option == "--plugin") {
      if (value.empty()) throw std::invalid_argument("empty --plugin");
      arguments.plugins.emplace_back(value);
    } else if (option == "--bind") {
      arguments.bind = value;
    } else if (option == "--set-password") {
      // The login splits "user:password" at the first colon.
      if (value.find(':') != std::string::npos) {
        throw std::invalid_argument("a user name cannot hold \":\" (the login could never name it): " + value);
      }
      // The users file keeps a name without blanks at its ends, and reads a
      // line that begins with ";" or "#" as a comment.
      if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) {
        throw std::invalid_argument("a user name cannot begin or end with a blank (it would be stored without it): \"" +
                                    value + "\"");
      }
      if (!value.empty() && (value.front() == ';' || value.front() == '#')) {
        throw std::invalid_argument(std::string("a user name cannot begin with \"") + value.front() +
                                    "\" (the users file would read it as a comment): " + value);
      }
      if (value.empty() || value.find_first_of("[]=") != std::string::npos ||
          std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        throw std::invalid_argument("not a user name: " + value);
      }
      arguments.set_password_user = value;
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  if (!have_home) throw std::invalid_argument(kUsage);
  return arguments;
}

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
    if (std::filesystem::exists(target, error)) continue;
    std::filesystem::create_directories(target.parent_path(), error);
    std::filesystem::copy_file(it->path(), target, error);
    if (error) host.writelog("Host", "Cannot install " + target.string() + ": " + error.message());
  }
}

// Reads one line from stdin as the password of the site's login and stores
// its hash in the host folder's users file.
int SetPassword(const Arguments& arguments) {
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    std::cerr << "kvohost: no password on stdin" << std::endl;
    return 2;
  }
  LocalHost::CreateHostFolder(arguments.home);
  EventLoop loop;
  LocalHost host(arguments.home, loop, LocalHost::Options{false});
  host.SaveINISetting("Users", arguments.set_password_user, HashPassword(password), kWebUsersFile);
  return 0;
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

std::string UrlHost(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

int Run(const Arguments& arguments) {
  // Held until the host has saved its tables, as the last thing it does.
  std::optional<HostFolderLock> folder_lock;
  try {
    LocalHost::CreateHostFolder(arguments.home);
    folder_lock.emplace(arguments.home);
  } catch (const HostFolderLock::InUse& error) {
    std::cerr << "kvohost: " << error.what() << std::endl;
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "kvohost: cannot use the host folder " << arguments.home.string() << ": " << error.what() << std::endl;
    return 1;
  }
  // Declared first, destroyed last: the loop below may hold the library's code.
  std::optional<PluginLibrary> library;
  std::vector<std::unique_ptr<PluginLibrary>> siblings;
  EventLoop loop;
  std::optional<LocalHost> host;
  try {
    CheckSettingsFiles(arguments.home);
    host.emplace(arguments.home, loop, LocalHost::Options{.log_max_bytes = arguments.log_max_bytes});
    // The programs the host starts (the jukebox program) find its folder here.
    ::setenv("KVO_HOME", std::filesystem::absolute(arguments.home).c_str(), 1);
  } catch (const std::exception& error) {
    std::cerr << "kvohost: cannot use the host folder " << arguments.home.string() << ": " << error.what() << std::endl;
    return 1;
  }

  // The login and plain files the site's trust rule admits are answered on
  // the web server's threads; everything else reaches the host thread as a
  // sent message.
  std::optional<HostSite> site;
  SiteLoginCheck login(host->Home() / "Config");
  const std::filesystem::path web_root = host->Home() / "html";
  const auto authorization = [](const HttpRequest& request) {
    const auto header = request.headers.find("Authorization");
    return header == request.headers.end() ? std::nullopt : std::optional<std::string>(header->second);
  };
  // On the server's own thread: refusals and plain files; a password still
  // to check goes to the workers kept for slow work.
  auto quick = [&](HttpRequest& request) -> HttpServer::Quick {
    const auto outcome = login.QuickCheck(authorization(request), request.remote_address);
    if (!outcome) return {std::nullopt, true};
    if (!outcome->allowed) return {LoginRequired()};
    request.login_checked = true;
    request.auth_user = outcome->user;
    if (site->ServesWithoutHost(request)) return {ServeFile(web_root, request)};
    return {};
  };
  // Every request the host answers reaches the host thread as a sent
  // message that nobody waits for; its answer goes back through `reply`.
  const auto ask_host = [&](HttpRequest request, HttpServer::Reply reply) {
    loop.SentQueue().SendWithoutWaiting(
        [&site, request = std::move(request), reply] { reply(site->Handle(request)); },
        [reply](std::exception_ptr) {
          HttpAnswer answer;
          answer.status = 503;
          answer.content_type = "text/plain; charset=utf-8";
          answer.body = "The host is shutting down\n";
          reply(std::move(answer));
        });
  };
  // On a worker: a password to check first. The request (its body may be
  // megabytes) moves on to the host thread, never copied.
  auto handler = [&](HttpRequest request) {
    if (!request.login_checked) {
      const SiteLoginCheck::Outcome outcome = login.Check(authorization(request), request.remote_address);
      if (!outcome.allowed) return LoginRequired();
      request.login_checked = true;
      request.auth_user = outcome.user;
    }
    if (site->ServesWithoutHost(request)) return ServeFile(web_root, request);
    auto answered = std::make_shared<std::promise<HttpAnswer>>();
    std::future<HttpAnswer> answer = answered->get_future();
    ask_host(std::move(request), [answered](HttpAnswer given) { answered->set_value(std::move(given)); });
    return answer.get();
  };
  std::optional<HttpServer> server;
  try {
    server.emplace(arguments.bind, arguments.port, handler, ServerOptions(*host));
    server->SetQuickHandler(quick);
    server->SetForward(ask_host);
    server->SetBodyLimit(FormLimit);
  } catch (const std::exception& error) {
    std::cerr << "kvohost: " << error.what() << std::endl;
    return 1;
  }

  // Where the site is, as the host's own settings keep it: the plug-in builds
  // the addresses of its pages from them.
  try {
    host->SaveINISetting("Settings", "svrip", server->Address(), "settings.ini");
    host->SaveINISetting("Settings", "svrport", std::to_string(server->Port()), "settings.ini");
  } catch (const std::exception& error) {
    host->writelog("Host", std::string("Cannot record the web server's address: ") + error.what());
  }

  const std::filesystem::path programs = ExecutableFolder();
  try {
    library.emplace(programs / kPluginLibrary);
    for (const auto& file : arguments.plugins) siblings.push_back(std::make_unique<PluginLibrary>(file));
  } catch (const std::exception& error) {
    std::cerr << "kvohost: " << error.what() << std::endl;
    return 1;
  }
  // Before the plug-in starts: its start-up reads some of these files.
  InstallDefaultFiles(programs.parent_path() / "share" / "kvoMusic" / "defaults", *host);
  const bool write_demo = arguments.demo && demo::IsNewHostFolder(host->Home());
  if (write_demo) {
    try {
      demo::WriteDemoHouse(*host, programs);
    } catch (const std::exception& error) {
      std::cerr << "kvohost: cannot write the demo house: " << error.what() << std::endl;
      return 1;
    }
  }
  HostPlugin& plugin = library->Plugin();
  const std::string plugin_name = plugin.Name();
  site.emplace(*host, &plugin);
  host->AddPlugin(library->Object());
  for (const auto& sibling : siblings) host->AddPlugin(sibling->Object());
  LinkProgram(programs, *host, kManagementProgram, host->Home() / "bin" / "kvoMusic");
  LinkProgram(programs, *host, kScaleImageProgram, host->Home());
  LinkProgram(programs, *host, kCacheProgram, host->Home() / "Scripts" / "kvoMusic", "kvoMusicCacheMP3.vbs");
  LinkProgram(programs, *host, kServerProgram, host->Home() / "bin" / "kvoMusic");
  host->SetPluginCall([&](const std::string& name, const std::string& member) {
    if (!EqualsNoCase(name, plugin_name)) {
      for (const auto& sibling : siblings) {
        if (!EqualsNoCase(sibling->Plugin().Name(), name)) continue;
        return RunTrapped([&] { sibling->Plugin().CallMember(member, {}); }, [&](const std::exception& e) { host->writelog("Host", "The plug-in member " + name + "." + member + " failed: " + e.what()); });
      }
      host->writelog("Host", "No plug-in " + name + " for " + member);
    } else if (EqualsNoCase(member, "VREvent")) {
      plugin.VREvent();
    } else if (EqualsNoCase(member, "IsSpeakingEvent")) {
      plugin.IsSpeakingEvent();
    } else {
      host->writelog("Host", "The plug-in member " + member + " cannot be called by an event");
    }
  });

  boost::asio::signal_set signals(loop.Context(), SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (error) return;
    RunTrapped([&] { plugin.ShutdownIO(); },
               [&](const std::exception& e) { host->writelog("Host", std::string("ShutdownIO failed: ") + e.what()); });
    for (const auto& sibling : siblings) {
      RunTrapped([&] { sibling->Plugin().ShutdownIO(); }, [&](const std::exception& e) { host->writelog("Host", std::string("ShutdownIO failed: ") + e.what()); });
    }
    loop.Stop();
  });

  loop.Post([&] {
    // Every plug-in has its callback before any starts: kvoMusic's start-up
    // may already call the others.
    std::vector<HostPlugin*> started{&plugin};
    for (const auto& sibling : siblings) started.push_back(&sibling->Plugin());
    for (HostPlugin* each : started) {
      RunTrapped([&] { each->RegisterCallback(*host); },
                 [&](const std::exception& e) {
                   host->writelog("Host", std::string("RegisterCallback failed: ") + e.what());
                 });
    }
    for (HostPlugin* each : started) {
      RunTrapped([&] { each->InitIO(0); },
                 [&](const std::exception& e) { host->writelog("Host", std::string("InitIO failed: ") + e.what()); });
    }
    // The plug-in's start-up has made the library database the runs fill.
    if (write_demo) demo::RunDemoMaintenance(*host);
    const std::size_t asked = server->MaxConnections();
    server->Start();
    if (server->MaxConnections() < asked) {
      host->writelog("Host", "The web server takes " + std::to_string(server->MaxConnections()) +
                                 " connections at most, not " + std::to_string(asked) +
                                 ": the limit of open files holds no more with a file each");
    }
    std::printf("listening on http://%s:%u\n", UrlHost(server->Address()).c_str(),
                static_cast<unsigned>(server->Port()));
    std::fflush(stdout);
  });
  loop.Run();

  server->Stop();
  site.reset();
  // Each step of the shutdown on its own: one that fails is logged and the
  // others still run.
  const auto log_failure = [&](const char* what) {
    return [&host, what](const std::exception& e) { host->writelog("Host", std::string(what) + e.what()); };
  };
  RunTrapped([&] { library->DestroyPlugin(); }, log_failure("Destroying the plug-in failed: "));
  for (const auto& sibling : siblings) {
    RunTrapped([&] { sibling->DestroyPlugin(); }, log_failure("Destroying a plug-in failed: "));
  }
  host.reset();  // saves the tables; a failure is logged
  return 0;
}

}  // namespace

int RunKvoHost(int argc, char** argv) noexcept {
  try {
    std::signal(SIGPIPE, SIG_IGN);
    Arguments arguments;
    try {
      arguments = ParseArguments(argc, argv);
    } catch (const std::invalid_argument& error) {
      std::cerr << "kvohost: " << error.what() << std::endl;
      return 2;
    }
    if (!arguments.set_password_user.empty()) return SetPassword(arguments);
    return Run(arguments);
  } catch (const std::exception& error) {
    std::cerr << "kvohost: " << error.what() << std::endl;
    return 1;
  } catch (...) {
    std::cerr << "kvohost: unknown error" << std::endl;
    return 1;
  }
}

}  // namespace kvo::host
