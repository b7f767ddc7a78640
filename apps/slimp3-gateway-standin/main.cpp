// slimp3-gateway-standin: a stand-in for the SliMP3 xAP gateway, speaking
// for simulated players without sound. See kHelp.

#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "common/asio.h"
#include "common/path_text.h"
#include "gateway.h"
#include "platform/xap/udp_link.h"
#include "standin_loop.h"

namespace {

// The defaults named here are set elsewhere: the instance, player and heartbeat in main, and the
// 180 seconds in simulated_player.cpp. Change both places together.
constexpr const char* kHelp = R"(Usage: slimp3-gateway-standin [options]
       slimp3-gateway-standin --help

A stand-in for the SliMP3 xAP gateway: it speaks xAP v1.2 on the xAP port
for simulated SliMP3 players, each addressed "KCSoft.SliMP3.<instance>:<player>"
(a SliMP3 slot's program text in the plug-in is "<instance>:<player>"). A
player loads an .m3u by path, plays it on a clock and plays no sound.

Options:
  --instance NAME     the gateway's instance (default: this computer's name)
  --player NAME       a simulated player; repeat for more (default: "slimp3")
  --interface ADDR    send from this IPv4 address ("Default": any)
  --broadcast ADDR    broadcast to this address ("Default": 255.255.255.255);
                      on one computer use --interface 127.0.0.1
                      --broadcast 127.255.255.255
  --heartbeat SECONDS heartbeat interval (default 60)
  --track-seconds S   play every track S seconds (default: its #EXTINF length,
                      180 when unknown)
The xAP port is 3639, or $KVO_XAP_PORT. Where an xAP hub holds that port
alone, the gateway listens on a free port of this computer instead and
announces it in its heartbeats (port=), so the hub forwards to it; the first
line of the log names the port it listens on.

Messages obeyed (to a player's address):
  xAP-Audio.Transport  Audio.Transport   Command=play|pause|stop|prev|next
                                         (pause resumes when paused)
  xAP-Audio.Playlist   Playlist.Track    Command=Play,Track=<.m3u path>
                                         Command=Index,Track=<item from 0>
                       Playlist.Repeat   Repeat=Playlist (Off: no repeat)
                       Playlist.Shuffle  Shuffle=On
                       Playlist.Edit     Edit=Clear
                                         Edit=Add,Track=<file>,Position=Top|Bottom|Next
  xAP-Audio.Audio      Audio.Mixer       Volume=+10|-10|<0 to 100>
  SliMP3.Transport     SliPM3.Transport  Command=on|off
Queries (class xAP-Audio.Query) are answered with the same class:
  Audio.Query    Query=mode|volume|sleep|power         -> Audio.Notification
  Track.Query    Query=artist|title|album|duration|time|path|genre
                                                       -> Track.Notification
  Playlist.Query Query=Index|Tracks|Path|Shuffle       -> Playlist.Notification
                 Query=Artist|Title|Album,Index=<item> -> Playlist.Notification
  Each answer carries Query (in lower case) and Status; playlist answers
  also Index. Item names are read with blanks ignored (" Index").
At each track start a player sends class xAP-Audio.Playlist.Event, section
Now.Playing: Artist, Title, Album, Path, Duration, Index (from 0), Tracks.
After the last track it stops, or starts over with repeat on.
Each line of the log goes to standard output. Ends on SIGINT and SIGTERM.
)";

// The whole text must be a number from 0 up that fits 32 bits: "12" passes, while "", "12s" and
// "-5" throw. The exception ends in the catch at the end of main, with exit status 1.
std::int32_t Number(const std::string& text, const char* option) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    throw std::runtime_error(std::string(option) + " needs a whole number, not \"" + text + "\"");
  }
  return value;
}

}  // namespace

// The function-level try also covers the handlers run by context.run(). Wrong usage found in the
// option loop exits with 2, other failures with 1.
int main(int argc, char** argv) try {
  namespace asio = boost::asio;
  std::string instance = kvo::SystemComputerName().value_or("kvo");
  std::vector<std::string> players;
  std::string interface_address(kvo::xap::kDefaultAddress);
  std::string broadcast_address(kvo::xap::kDefaultAddress);
  std::int32_t heartbeat_seconds = 60;
  // Zero means no override, so each track keeps its own length.
  std::int32_t track_seconds = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Help is tested before the check for a value because it takes none. It acts when the loop
    // reaches it, so a bad option before it is reported instead.
    if (option == "--help" || option == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (i + 1 >= argc) {
      std::cerr << "slimp3-gateway-standin: " << option << " needs a value (see --help)\n";
      return 2;
    }
    // The next argument is taken as the value whatever it looks like: "--player --instance"
    // creates a player named "--instance".
    const std::string value = argv[++i];
    // A repeated option overwrites the earlier value, except --player, which adds one more. The
    // heartbeat is raised to at least 1 second, since an interval of 0 would make its ticker fire
    // without pause.
    if (option == "--instance")
      instance = value;
    else if (option == "--player")
      players.push_back(value);
    else if (option == "--interface")
      interface_address = value;
    else if (option == "--broadcast")
      broadcast_address = value;
    else if (option == "--heartbeat")
      heartbeat_seconds = std::max(1, Number(value, "--heartbeat"));
    else if (option == "--track-seconds")
      track_seconds = Number(value, "--track-seconds");
    else {
      std::cerr << "slimp3-gateway-standin: unknown option " << option << " (see --help)\n";
      return 2;
    }
  }
  // The default is added only after parsing, so that a given --player replaces it instead of
  // joining it.
  if (players.empty()) players.push_back("slimp3");

  // The context is declared first so that it outlives the link, tickers and signals built on it.
  asio::io_context context;
  kvo::xap::UdpLink link(context);
  // std::endl flushes each line, so a reader on a pipe sees it at once.
  const auto log = [](const std::string& line) { std::cout << line << std::endl; };
  // The gateway sends through the link and the link's callback calls the gateway, so the link is
  // made first and its callback set once the gateway exists.
  kvo::standin::Gateway gateway(
      instance, players, track_seconds,
      [&link](const std::string& text) { link.sendXap(text); }, log);
  link.SetXAPSource(gateway.Address());
  // This is the same UID as kUid in gateway.cpp, so heartbeats and player messages agree. Change
  // both together.
  link.SetXAPUID("FF0A0B00");
  link.SetInterfaceAddress(interface_address);
  link.SetBroadcastAddress(broadcast_address);
  link.SetOnMessage([&](const std::string& text) {
    // One message that cannot be answered is logged and the loop goes on. An exception leaving a
    // handler would pass out of context.run() and end the program.
    try {
      gateway.Handle(text, kvo::standin::Gateway::Clock::now());
    } catch (const std::exception& error) {
      log(std::string("cannot answer a message: ") + error.what());
    }
  });
  const std::int32_t port = link.init();
  // A result below 1 means failure. Otherwise it is the port really in use, which can differ from
  // the configured one, so it is the one logged.
  if (port < 1) {
    std::cerr << "slimp3-gateway-standin: cannot use the xAP port " << kvo::xap::PortFromEnvironment()
              << " or an address\n";
    return 1;
  }

  // Track ends are checked five times a second; heartbeats at their interval.
  kvo::standin::Ticker clock(context, std::chrono::milliseconds(200));
  kvo::standin::Ticker heartbeat(context, std::chrono::seconds(heartbeat_seconds));
  kvo::standin::StopSignals signals(context);

  log("listening on xAP port " + std::to_string(port));
  for (const std::string& player : players) log("speaking as " + gateway.Address() + ":" + player);
  clock.Start([&] { gateway.Tick(kvo::standin::Gateway::Clock::now()); });
  // The first heartbeat is sent by hand because a Ticker waits a full interval before its first
  // tick.
  link.sendHeartbeat(heartbeat_seconds);
  heartbeat.Start([&] { link.sendHeartbeat(heartbeat_seconds); });
  // Both tickers arm themselves again after each tick, so the loop never runs out of work.
  // Stopping the context is what makes run() return.
  signals.Wait([&] { context.stop(); });
  context.run();
  return 0;
} catch (const std::exception& error) {
  std::cerr << "slimp3-gateway-standin: " << error.what() << '\n';
  return 1;
}
