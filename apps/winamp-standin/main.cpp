// winamp-standin: a stand-in for Winamp that answers Winamp's window messages
// and plays no sound. See kHelp.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/asio.h"
#include "common/text.h"
#include "platform/winmsg/winmsg.h"
#include "standin_loop.h"
#include "standin_player.h"

namespace {

// The command numbers, message codes, volume step and starting volume in this text repeat
// constants of standin_player.h by hand, so a change there has to be made here too.
constexpr const char* kHelp = R"(Usage: winamp-standin [/CLASS=<class>] [file ...]
       winamp-standin --help

A stand-in for Winamp: it opens a window that answers Winamp's window
messages, holds a playlist, a play state, a position that advances with the
clock while playing, and a volume. It plays no sound.

  /CLASS=<class>  the window's class name (quotes around it are dropped);
                  without it the class is "Winamp v1.x".
  file            an .m3u playlist or a single sound file to load and play.
                  Without files the playlist saved in "winamp.m3u" beside the
                  program is loaded, stopped.

The window lives in the windows folder: $KVO_WINDOWS_DIR, else
$XDG_RUNTIME_DIR/kvomusic/windows, else /tmp/kvomusic-<uid>/windows. Its
title is "<n>. <track> - Winamp" (n counts from 1; the track text is the
#EXTINF text or the file name), "Winamp" with an empty playlist.

Messages answered (msg 273 = command, 1024 = user message, 74 = copy data):
  command 40001    close the window and exit (so does message 16, close)
  command 40022    repeat on/off          command 40023  shuffle on/off
  command 40044    previous track         command 40048  next track
                   (both wrap around; with shuffle, a random other track)
  command 40045    play the current track from its start
  command 40046    pause, or resume when paused; nothing when stopped
  command 40047    stop (back to the start of the track)
  command 40058    volume up one step     command 40059  volume down one step
                   (a step is 4 of 255; the volume starts at 200)
  user 101         clear the playlist and stop
  user 102         start playback, as command 40045
  user 104         answer 1 playing, 3 paused, 0 stopped
  user 105         wParam 1: answer the track's length in seconds (0 unknown,
                   -1 empty playlist); wParam 0: the time played in ms (-1 stopped)
  user 120         write the playlist to "winamp.m3u" beside the program
                   (its folder as started, symbolic links kept), answer the position
  user 121         select the track at position wParam (from 0); keeps the state
  user 122         wParam -666: answer the volume (0-255); else set it, answer it
  user 125         answer the position of the current track (from 0)
  user 900         the stand-in's own: handle no message for wParam
                   milliseconds (at most 60000), as a Winamp busy reading a
                   large playlist or waking a disk
  copy data 100    append the file named by the data (an .m3u: its entries)
A track whose length is known ends after that many seconds and the next one
starts; after the last one the player stops unless repeat or shuffle is on.
The program also ends on SIGINT and SIGTERM.
)";

// Drops one pair of quotes, and only when both ends have one: "a b" in quotes becomes a b, while a
// lone quote character (size 1) stays as it is.
std::string Unquote(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// Where winamp.m3u lives: beside the program as it was started.
std::filesystem::path ProgramFolder(const char* argv0) {
  const std::string started = argv0 != nullptr ? argv0 : "";
  // A slash means argv[0] is itself a path. absolute() puts the current folder in front of a
  // relative one and resolves no symbolic links, so a program started through a link gets the
  // link's folder.
  if (started.find('/') != std::string::npos) return std::filesystem::absolute(started).parent_path();
  // A bare name was found through PATH and tells nothing about the folder, so the kernel's link to
  // the running executable is read instead.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace

int main(int argc, char** argv) try {
  std::string class_name = "Winamp v1.x";
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Ends the program before a playlist is read or a window opened.
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      std::cout << kHelp;
      return 0;
    }
    // The prefix is matched in any case and is 7 characters long, hence substr(7). A later /CLASS=
    // replaces an earlier one; any other argument that is not empty counts as a file, even one
    // that begins with a slash.
    if (kvo::StartsWithNoCase(argument, "/CLASS=")) {
      class_name = Unquote(argument.substr(7));
    } else if (!argument.empty()) {
      files.emplace_back(Unquote(argument));
    }
  }

  kvo::standin::StandinPlayer player(ProgramFolder(argc > 0 ? argv[0] : nullptr));
  // Loading comes before the window exists, so its first title already names the track and no
  // message meets a playlist that is still to be read.
  player.Start(files);

  boost::asio::io_context context;
  const kvo::winmsg::Desktop desktop = kvo::winmsg::Desktop::Default();
  // Empty at first because the lambdas below refer to the window before it can be built; its own
  // handler needs them in turn.
  std::optional<kvo::winmsg::Window> window;
  const auto refresh_title = [&] {
    // A tick may still run between the window's closing and the posted close, hence the IsOpen()
    // check.
    if (window && window->IsOpen()) window->SetTitle(player.Title());
  };
  kvo::standin::Ticker ticker(context, std::chrono::milliseconds(250));
  kvo::standin::StopSignals signals(context);
  const auto close = [&] {
    if (window) window->Close();
    ticker.Cancel();
    signals.Cancel();
    // The loop ends once the last answer has gone out.
  };

  // Runs for each message. The title is set again afterwards because a message may have changed
  // the track or the playlist.
  window.emplace(context, desktop, class_name, player.Title(), [&](const kvo::winmsg::Message& message) {
    const kvo::winmsg::Result result = player.Handle(message);
    if (player.CloseRequested()) {
      window->Close();
      boost::asio::post(context, close);  // after the answer has gone out
    } else {
      refresh_title();
    }
    return result;
  });

  // Without messages this timer is what moves the player on to the next track and shows it in the
  // title. Answers do not depend on its 250 ms grain, since Handle() ticks first itself.
  ticker.Start([&] {
    player.Tick();
    refresh_title();
  });
  signals.Wait(close);

  // Returns when no work is left in the context, which is why close has to cancel the ticker and
  // the signals as well as close the window: one pending wait would keep the program running.
  context.run();
  return 0;
} catch (const std::exception& error) {
  std::cerr << "winamp-standin: " << error.what() << '\n';
  return 1;
}
