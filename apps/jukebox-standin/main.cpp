// jukebox-standin: a stand-in for the CDJ jukebox program that speaks the
// Slink-e link's lines and plays no sound. See kHelp.

#include <cstdlib>
#include <deque>
#include <iostream>
#include <optional>
#include <string>

#include "common/asio.h"
#include "jukebox.h"
#include "library/library_location.h"
#include "platform/ini/ini_file.h"
#include "platform/slinke/slinke.h"
#include "platform/winmsg/winmsg.h"
#include "standin_loop.h"

namespace {

namespace asio = boost::asio;
using Protocol = asio::local::stream_protocol;

// A raw string, so the quotes and the backslashes of the registry key need no escapes; --help
// prints it exactly as it stands.
constexpr const char* kHelp = R"(Usage: jukebox-standin [--home DIR] [--speed N]
       jukebox-standin --help

A stand-in for the CDJ jukebox program: it opens a window of class
"Afx:400000:8:10011:0:0" titled "CDJ - ...", links up with the Slink-e
control, plays .pla playlists of the library database on a clock and answers
the control's commands with the jukebox's notifications. It plays no sound.

  --home DIR  the host folder whose Config/registry.ini holds the jukebox's
              options (section HKCU\Software\Vazodo\CDJ\Options: "New DB Path"
              for the library database, "Playlist Directory" for the .pla
              playlists); without it $KVO_HOME, which kvohost sets for the
              programs it starts.
  --speed N   the clock runs N times as fast (also $KVO_JUKEBOX_SPEED).

The link is the Unix-domain socket "slinke.sock" in the windows folder
($KVO_WINDOWS_DIR, else $XDG_RUNTIME_DIR/kvomusic/windows, else
/tmp/kvomusic-<uid>/windows); the program connects when it starts and again
whenever the link drops, each time beginning with "startup". One LF-ended line
per command or notification.

Commands ("cdj:" and a verb, an argument in brackets) and what answers them:
  getstate                   state[<playing|paused|stopped|sleeping>]
  notify_playing_item[on]    from now on playing["album","artist","title",
                             "m:ss","file","CDJID","track"] at each new track;
                             while a track plays or is paused, at once
                             for that track
  notify_playing_timecode[on]  from now on time[m:ss] each second of playing
  playlist_load[file]        file in the playlist folder (".pla" added when it
                             has no extension): playlist_filename[path],
                             playlist_size[n,1000]
  playlist_play              playlist_play (and playing[...] for a new track)
  playlist_pause             playlist_pause, or playlist_play when paused
  playlist_stop              playlist_stop
  playlist_next, playlist_prev        playing[...] while playing
  playlist_pointer[n]        (also "playlist_pointer [n]") plays item n
  playlist_size              playlist_size[n,1000]
  playlist_getpointer[cur]   playlist_pointer[n]
  playlist_getitem[n]        playlist_item["n","album","artist","title",
                             "m:ss","CDJID","track","explode"] (explode 0 for
                             a whole album, 1 for a track)
  playlist_getfilename       playlist_filename[path]
  playlist_delete[n], playlist_insert[top|next|bottom,CDJID,track],
  playlist_explode[cur], playlist_condense[cur], playlist_shuffle,
  playlist_clear, playlist_save, playlist_loop[toggle],
  playlist_preview[toggle], playlist_mode[manual|random] (random on an empty
  playlist takes the search list), playlist_alternate, playlist_optimize,
  vol+, vol-, mute[toggle]   change the state; no answer
  search_mode[track|artist|album], search[text]
                             searchlist_size[n,1000]
  searchlist_getitem[n]      searchlist_item["n","album","artist","title",
                             "m:ss","file","CDJID","track"]
  sleep                      (state sleeping)    awaken    state[stopped]
  exit                       shutdown, then the program ends
A track ends after its length and the next one starts; after the last one
the jukebox stops (playlist_stop) unless loop is on. The program also ends
when its window is closed (message 16) and on SIGINT and SIGTERM.
)";

struct Options {
  std::filesystem::path database;
  std::filesystem::path playlist_folder;
};

// Both paths stay empty without a home folder, and a missing key leaves its path empty too. main
// then keeps the library that has no database.
Options ReadOptions(const std::string& home) {
  Options options;
  if (home.empty()) return options;
  const kvo::ini::IniFile registry =
      kvo::ini::IniFile::Load(std::filesystem::path(home) / "Config" / std::string(kvo::library::kRegistryFile));
  options.database = registry.Get(kvo::library::kCDJOptionsKey, "New DB Path", "");
  options.playlist_folder = registry.Get(kvo::library::kCDJOptionsKey, "Playlist Directory", "");
  return options;
}

// The link to the Slink-e control: connects, reconnects after a drop, and
// hands each received line on.
class Link {
 public:
  // Stores references to the context and the jukebox, so both must outlive the link. The handlers
  // capture this, so the object must stay where it was built: main emplaces it in an optional.
  // Nothing is opened until Connect is called.
  Link(asio::io_context& context, std::filesystem::path path, kvo::jukebox_standin::Jukebox& jukebox,
       std::function<void()> before_sending)
      : context_(context), retry_(context), path_(std::move(path)), jukebox_(jukebox), before_sending_(std::move(before_sending)) {}

  // Starts one attempt on a fresh socket, replacing the one of the attempt before. Success leads
  // to the Read loop, failure to Retry, which comes back here, so one chain of handlers carries
  // the link through all its reconnects.
  void Connect() {
    socket_.emplace(context_);
    socket_->async_connect(Protocol::endpoint(path_.native()), [this](const boost::system::error_code& error) {
      // Close may have run while the attempt was pending. Going on would send "startup" or set the
      // timer for a retry, although the link is ending.
      if (closed_) return;
      if (error) {
        Retry();
        return;
      }
      // Sent before reading begins, so the answers to the control's commands come after it.
      Send(jukebox_.Startup());
      Read();
    });
  }

  // Writes each line whole and in order, blocking until it is out. Lines are not queued: without
  // an open socket they are dropped. A failed write drops the rest and starts no reconnect itself,
  // since the pending Read notices the lost link and calls Retry.
  void Send(const kvo::jukebox_standin::Jukebox::Lines& lines) {
    if (!socket_ || !socket_->is_open()) return;
    for (const std::string& line : lines) {
      boost::system::error_code error;
      // The overload with an error code is used because an exception here would leave the handler
      // and end context.run().
      asio::write(*socket_, asio::buffer(line + "\n"), error);
      if (error) return;
    }
  }

  // Ends the link: what was sent reaches the control whole. The sending side
  // shuts first and what the control still sends is read and dropped until
  // it closes its end (or a second passes): a socket closed with lines
  // unread would reset the link, and the control could lose the last lines.
  void Close() {
    // A closing window, a signal and each tick after an exit request can all lead here, so later
    // calls must do nothing.
    if (closed_) return;
    closed_ = true;
    retry_.cancel();
    // While a reconnect is being waited for, the socket is already closed. Cancelling the timer is
    // then all that is needed.
    if (!socket_ || !socket_->is_open()) return;
    boost::system::error_code ignored;
    socket_->shutdown(Protocol::socket::shutdown_send, ignored);
    retry_.expires_after(std::chrono::seconds(1));
    // Cancelling the timer runs this handler as well, so CloseNow can be called twice; repeating
    // it does no harm.
    retry_.async_wait([this](const boost::system::error_code&) { CloseNow(); });
    // The pending read drops what comes until the control's end closes.
  }

 private:
  // Closes the socket at once, so that Send drops lines during the wait, and tries again 200 ms
  // later.
  void Retry() {
    boost::system::error_code ignored;
    if (socket_) socket_->close(ignored);
    retry_.expires_after(std::chrono::milliseconds(200));
    retry_.async_wait([this](const boost::system::error_code& error) {
      // The error is set when the wait was cancelled. closed_ is checked too, because cancel
      // cannot call back a handler that is already queued.
      if (!error && !closed_) Connect();
    });
  }

  // Closing the socket ends the pending read with an error, and cancelling the timer spares the
  // context the rest of the second.
  void CloseNow() {
    retry_.cancel();
    boost::system::error_code ignored;
    if (socket_) socket_->close(ignored);
  }

  // Handles one line per call and then calls itself for the next. A read may bring more than one
  // line; the surplus stays in input_ for the next call. If "getstate\nsleep\n" arrives at once,
  // the first pass answers getstate and the second takes sleep without waiting for new data.
  void Read() {
    asio::async_read_until(*socket_, input_, '\n', [this](const boost::system::error_code& error, std::size_t) {
      if (closed_) {
        // Emptied on each pass, so the dropped input does not pile up to the buffer's limit before
        // the control closes its end.
        input_.consume(input_.size());
        if (error) return CloseNow();
        return Read();
      }
      if (error) {
        // A half line must not run into the first line of the next link: a leftover "get" would
        // turn "sleep" into "getsleep".
        input_.consume(input_.size());
        Retry();  // the control is gone: link up again when it is back
        return;
      }
      std::istream stream(&input_);
      std::string line;
      std::getline(stream, line);
      // Lines ending in CR LF are accepted as well; getline has removed only the LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Handle changes the jukebox first, since before_sending_ takes the window title and the
      // exit request from the new state.
      const kvo::jukebox_standin::Jukebox::Lines answer = jukebox_.Handle(line);
      before_sending_();
      Send(answer);
      if (!closed_) Read();
    });
  }

  asio::io_context& context_;
  asio::steady_timer retry_;
  std::filesystem::path path_;
  kvo::jukebox_standin::Jukebox& jukebox_;
  std::function<void()> before_sending_;
  // Empty until the first Connect; each attempt puts a new socket here.
  std::optional<Protocol::socket> socket_;
  // Bounds a line's length: when the buffer is full and holds no newline, the read ends with an
  // error and the link is dropped and made anew.
  asio::streambuf input_{kvo::slinke::kMaxLine};
  bool closed_ = false;
};

}  // namespace

int main(int argc, char** argv) try {
  std::string home;
  if (const char* variable = std::getenv("KVO_HOME"); variable != nullptr) home = variable;
  double speed = 1;
  // The environment is read before the arguments, so --home and --speed override it.
  if (const char* variable = std::getenv("KVO_JUKEBOX_SPEED"); variable != nullptr) speed = std::atof(variable);
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kHelp;
      return 0;
    }
    // An option given last, without its value, fails this test and ends up as an unknown argument
    // with status 2.
    if (argument == "--home" && i + 1 < argc) {
      home = argv[++i];
    } else if (argument == "--speed" && i + 1 < argc) {
      speed = std::atof(argv[++i]);
    } else {
      std::cerr << "jukebox-standin: unknown argument " << argument << " (see --help)\n";
      return 2;
    }
  }
  // atof yields 0 for text that is no number. The negated test also catches NaN, which speed <= 0
  // would let through.
  if (!(speed > 0)) speed = 1;

  const Options options = ReadOptions(home);
  // Starts without a database and is replaced only once the open has succeeded, so after a failure
  // the program still runs and answers, with lookups that find nothing.
  kvo::jukebox_standin::JukeboxLibrary library;
  if (!options.database.empty()) {
    try {
      library = kvo::jukebox_standin::JukeboxLibrary(options.database);
    } catch (const std::exception& error) {
      std::cerr << "jukebox-standin: no library: " << error.what() << '\n';
    }
  }
  kvo::jukebox_standin::Jukebox jukebox(std::move(library), options.playlist_folder);

  // Declared before the window, the link and the ticker, so it is destroyed after them.
  asio::io_context context;
  const kvo::winmsg::Desktop desktop = kvo::winmsg::Desktop::Default();
  // The window and the link are optional because close and before_sending refer to them and must
  // exist before either is built.
  std::optional<kvo::winmsg::Window> window;
  std::optional<Link> link;
  constexpr std::chrono::milliseconds kTick{100};
  kvo::standin::Ticker ticker(context, kTick);
  kvo::standin::StopSignals signals(context);

  // Stops what keeps the context busy, so that context.run() can return.
  const auto close = [&] {
    if (window) window->Close();
    if (link) link->Close();
    ticker.Cancel();
    signals.Cancel();
  };
  // Runs before the lines of a command or a tick are sent: whoever hears a
  // track change finds the window already titled; on exit the link closes
  // once the lines (the shutdown) are out.
  const auto before_sending = [&] {
    if (jukebox.ExitRequested()) {
      // Posted, not called: the caller sends its lines right after this returns, and a direct
      // close would already have shut the sending side.
      asio::post(context, close);
    } else if (window && window->IsOpen()) {
      window->SetTitle(jukebox.Title());
    }
  };

  window.emplace(context, desktop, "Afx:400000:8:10011:0:0", jukebox.Title(),
                 [&](const kvo::winmsg::Message& message) -> kvo::winmsg::Result {
                   // Posted, so the window is not closed from inside its own message handler.
                   if (message.msg == kvo::winmsg::kWmClose) asio::post(context, close);
                   return 0;
                 });
  link.emplace(context, desktop.Folder() / "slinke.sock", jukebox, before_sending);
  link->Connect();

  ticker.Start([&] {
    // The ticker's interval stays 100 ms; speed changes only how far the jukebox's clock moves. At
    // 2.5 each tick counts as 250 ms, and a fraction of a millisecond is cut off.
    const kvo::jukebox_standin::Jukebox::Lines lines =
        jukebox.Tick(std::chrono::milliseconds(static_cast<long long>(kTick.count() * speed)));
    before_sending();
    link->Send(lines);
  });
  signals.Wait(close);

  // The link's handlers run on this thread, inside this call, so they need no locks among
  // themselves.
  context.run();
  return 0;
} catch (const std::exception& error) {
  std::cerr << "jukebox-standin: " << error.what() << '\n';
  return 1;
}
