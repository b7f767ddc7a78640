#include "server/server_program.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>

#include "common/asio.h"
#include "common/event_loop.h"
#include "common/path_text.h"
#include "common/trap.h"
#include "platform/host/plugin_data_folder.h"
#include "server/message_processor.h"
#include "server/remote_server.h"
#include "server/server_jukebox.h"
#include "server/server_state.h"

namespace kvo::server {
namespace {

// The file of the player programs the server started (SlotPrograms), in the
// plug-in's data folder of its host folder, beside kvohost's own of that
// folder under another name.
constexpr std::string_view kSlotProgramsFile = "kvoMusicServerSlotPrograms.txt";

// Longest wait for queued replies after the shutdown closed the connections.
constexpr auto kFlushTime = std::chrono::seconds(2);
constexpr auto kFlushPoll = std::chrono::milliseconds(10);

// The folder whose registry file holds this computer's Slink-e options.
std::filesystem::path RegistryHome(const ServerOptions& options) {
  if (!options.home.empty()) return options.home;
  const char* home = std::getenv("KVO_HOME");
  return home != nullptr ? std::filesystem::path(home) : std::filesystem::path();
}

class ServerProgram {
 public:
  ServerProgram(const ServerOptions& options, std::ostream& out, std::ostream& err)
      : options_(options),
        out_(out),
        err_(err),
        processor_(state_, [this] { Shutdown(); }),
        server_(loop_, state_, processor_),
        signals_(loop_.Context()),
        flush_timer_(loop_.Context()) {
    state_.jukebox.host.AttachLoop(loop_);
  }

  int Run() {
    // 1. The log, 2. "Starting".
    try {
      state_.log.Open(options_.log_path, options_.log_max_bytes);
    } catch (const std::exception& error) {
      err_ << "kvoMusicServer: " << error.what() << std::endl;
    }
    state_.log.Log("Starting");
    // 3. Listen. A port that cannot be bound ends the run.
    try {
      server_.Listen(options_.bind, options_.port, options_.allow, options_.limits);
    } catch (const std::exception& error) {
      const std::string where = options_.bind + ":" + std::to_string(options_.port);
      state_.log.Log("Cannot listen on " + where + ": " + error.what());
      err_ << "kvoMusicServer: cannot listen on " << where << ": " << error.what() << std::endl;
      return 1;
    }
    // 4. The pending reply text starts empty; no Slink-e control is set up.
    state_.pending.Take();
    state_.gSlinkeInitialized = false;
    // 5. Whether the Slink-e control is configured here.
    RunTrapped([&] { state_.players.gSlinkeServerInstalled = SlinkeServerInstalled(RegistryHome(options_)); },
               [](const std::exception&) noexcept {});
    // Where the jukebox keeps its playlists and its library.
    RunTrapped(
        [&] {
          state_.jukebox.host.SetOwnFolders(JukeboxOwnFoldersIn(RegistryHome(options_)));
          state_.player_host.settings.PlaylistPath = state_.jukebox.host.OwnFolders().playlists;
        },
        [](const std::exception&) noexcept {});
    // Where the player programs it starts are written down, for the server
    // after it to find those it leaves running.
    RunTrapped(
        [&] {
          const std::filesystem::path home = RegistryHome(options_);
          if (!home.empty()) state_.player_host.slot_programs_file = host::PluginDataFolder(home) / kSlotProgramsFile;
        },
        [](const std::exception&) noexcept {});
    // 6. The jukebox command queue starts empty.
    state_.jukebox.link.ReleaseQueue();
    // 7.
    state_.log.Log("Listening to port: " + std::to_string(server_.LocalPort()));
    // 8.
    // The players' own computer too: the server's players are local, never
    // forwarded (the executables it keeps all name this computer).
    RunTrapped(
        [&] {
          state_.gThisComputer = ComputerNameKey(options_.computer_name.empty() ? GetLocalComputerName()
                                                                                : options_.computer_name);
          state_.player_host.settings.gLocalComputer = state_.gThisComputer;
        },
        [&](const std::exception& error) noexcept { err_ << "kvoMusicServer: " << error.what() << std::endl; });

    state_.player_host.SetLoop(&loop_);
    state_.player_host.SetSetUpAgain([this](std::int16_t slot) { state_.players.SetUpSlotAgain(slot); });

    signals_.add(SIGTERM);
    signals_.add(SIGINT);
    // Taken while a player's member lets pending events run, the shutdown
    // waits until that member has returned: it empties the slots it uses.
    signals_.async_wait([this](const boost::system::error_code& error, int) {
      if (!error) loop_.OutsideHandlers([this] { Shutdown(); });
    });
    // Serving: the lines of the frames and their replies go to the file a
    // few kilobytes at a time, off the path of the replies.
    state_.log.FlushFrom(loop_);
    out_ << "listening on " << server_.LocalAddress() << ":" << server_.LocalPort() << std::endl;
    loop_.Run();
    return 0;
  }

 private:
  void Shutdown() noexcept {
    if (shutting_down_) return;
    shutting_down_ = true;
    state_.log.Log("Unloading");
    // The players first: a jukebox hears its "cdj:exit" through the Slink-e
    // control, so the control closes after them.
    SlotTable& players = state_.slots;
    for (int i = 0; i <= players.gMaxPlayer; ++i) {
      if (const std::shared_ptr<Player> player = players.Hold(i)) {
        // Out of memory for the line, it is lost; the player still unloads.
        RunTrapped([&] { state_.log.Log("Unloading  Player " + std::to_string(i)); },
                   [](const std::exception&) noexcept {});
        RunTrapped([&] { player->UnloadPlayer(); }, [](const std::exception&) noexcept {});
      }
      players.Empty(i);
    }
    for (int i = players.gMaxPlayer + 1; i < kSlotCount; ++i) players.Empty(i);
    // The Slink-e control: closed once the lines sent are out, its window
    // unloaded, the flag cleared.
    state_.jukebox.link.Shutdown();
    server_.CloseAll();
    state_.log.Close();
    boost::system::error_code ignored;
    signals_.cancel(ignored);
    flush_deadline_ = std::chrono::steady_clock::now() + kFlushTime;
    WaitForFlush();
  }

  // Ends the loop once every queued reply and every line to the jukebox
  // (its "cdj:exit") went out, or after kFlushTime (or at once when there is
  // no memory to wait with).
  void WaitForFlush() noexcept {
    const bool sending = !server_.Idle() || state_.jukebox.link.Sending();
    if (sending && std::chrono::steady_clock::now() < flush_deadline_) {
      try {
        flush_timer_.expires_after(kFlushPoll);
        flush_timer_.async_wait([this](const boost::system::error_code& error) {
          if (error != boost::asio::error::operation_aborted) WaitForFlush();
        });
        return;
      } catch (...) {
        // The replies still queued are not waited for.
      }
    }
    loop_.Stop();
  }

  const ServerOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  EventLoop loop_;  // first: everything below uses its context
  ServerState state_;
  MessageProcessor processor_;
  RemoteServer server_;
  boost::asio::signal_set signals_;
  boost::asio::steady_timer flush_timer_;
  std::chrono::steady_clock::time_point flush_deadline_;
  bool shutting_down_ = false;
};

}  // namespace

int RunServerProgram(const ServerOptions& options, std::ostream& out, std::ostream& err) {
  ServerProgram program(options, out, err);
  return program.Run();
}

}  // namespace kvo::server
