#pragma once

// kvohost as one object: the host folder and its lock, the plug-in
// libraries, the host loop, the host, its web site and web server. Start-up
// (the constructor, then the first steps of Serve), serving (the loop) and
// shutdown are its members; the members are declared in the order they must
// outlive one another.
//
// Threads. The host thread owns the house; every other thread only hands
// results to it or waits for it. No other thread touches what the host
// thread owns, and the host thread waits for no other thread beyond a short
// bound. Each thread of kvohost, what it owns, and the hand-over through
// which it meets the others (a new thread or hand-over fits this table, or
// changes it):
//
//   thread               owns                              meets the others through
//   -------------------  --------------------------------  ---------------------------------------
//   host (Serve's, the   the host and its tables, the      runs what other threads send it
//   loop's; one)         plug-ins and all their state,     (the sent-message queue,
//                        the site, the settings, the       common/sent_message_queue.h)
//                        folder watches of the loop
//   web server (one)     the connections, the listen       answers the plain files itself; sends
//                        socket, the quick road's          the rest to the host without waiting;
//                        answers (site_roads.h), the       takes the host's replies from its
//                        watches of the login's settings   answer queue (HttpServer::Impl::HandIn);
//                        and of the hosts file             queues the slow requests for the workers;
//                                                          reads of the site only what is fixed
//                                                          before it serves: its trust rule
//                                                          (site/site_trust.h; the computer's names
//                                                          under their lock) and its route table
//                                                          (HostSite::Routes)
//   workers, general     one request at a time             take requests from the server's fair
//   (3) and slow (2)     (a password to check)             queues (http/fair_queue.h); read the
//                                                          site as the server's thread does; for
//                                                          the host, send it the request and wait
//                                                          on a promise of its answer
//   resolver lookup      the look-ups of the host name     publishes the computer's names it
//   (at most one)        until one answers                 found under their lock
//                                                          (site/computer_names.h); left to end
//                                                          alone when it does not answer
//   script (one per      the script engine (Lua) and       the script's two queues: the host
//   script engine)       what the script made              thread hands it work and waits, within
//                                                          a bound, running the script's calls
//                                                          meanwhile (platform/script/script_worker.h);
//                                                          a call the host thread gave up leaves
//                                                          the thread to run on alone until its
//                                                          script ends, every call it makes then
//                                                          failing, and nothing handed to it meanwhile
//   program watcher      the pidfds of every program       stores each program's end in the child's
//   (one per process)    started (ChildProcess)            watch, which its owner reads, and posts
//                                                          it to the loop of each wait for it
//                                                          (EndWatch, platform/process/child_process.h)
//   background jobs      nothing of the host's: their      the host thread starts each under a key
//   (a few at once)      own values, and the playlist      and takes its outcome later, never
//                        file a load (or a slot's          waiting (atomic flags, no lock); a job
//                        comeback) opened once the host    whose end a slot's door waits for (the
//                        thread's look at its beginning    check of a long list's rest, a comeback's
//                        is done (common/playlist_file.h)  count) posts that end to the loop; at
//                                                          shutdown it stops them and waits
//                                                          (common/background_jobs.h)
//
// The locks the threads share, each held only for a hand-over of values
// (never while its holder reads a file, waits for a program or runs a
// script): the sent-message queue's (host, web server, workers, script);
// the web server's queues of jobs and answers (web server, workers, host);
// the login's settings and counts (web server, workers, host); the
// computer's names (resolver, web server, workers); the script worker's
// queues (script, host) and its programs' table (script, host); the program
// watcher's table and each program's watch (program watcher, host, whoever
// holds the handle); the window folders' listings (host, server's host);
// the local networks (host). A playlist file's lock is shared by the
// background jobs that read it alone: the host thread asks of it only its
// size, which takes no lock, and reads of it before any job does.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/event_loop.h"
#include "kvohost/http/http_server.h"
#include "kvohost/plugin_library.h"
#include "kvohost/site/computer_names.h"
#include "kvohost/site/host_site.h"
#include "kvohost/site/site_login.h"
#include "kvohost/site/site_roads.h"
#include "platform/host/folder/host_folder_lock.h"
#include "platform/host/folder/host_log_file.h"
#include "platform/host/local_host.h"

namespace kvo::host {

struct KvoHostOptions {
  std::filesystem::path home;
  unsigned short port = 8080;
  std::string bind = "127.0.0.1";
  // Further plug-in libraries, loaded after kvoMusic in this order.
  std::vector<std::filesystem::path> plugins;
  // A host folder without the plug-in's settings gets the demo house.
  bool demo = false;
  std::uintmax_t log_max_bytes = HostLogFile::kDefaultMaxBytes;
};

class KvoHost {
 public:
  // Makes the host folder when missing and takes its lock, opens the host
  // over it and binds the web server. Throws std::runtime_error with the line
  // to print when the host cannot start.
  explicit KvoHost(const KvoHostOptions& options);
  KvoHost(const KvoHost&) = delete;
  KvoHost& operator=(const KvoHost&) = delete;

  // Loads the plug-ins, gives the host folder its default files (and the
  // demo house), starts the plug-ins and the web server on the host thread,
  // prints "listening on http://ADDR:PORT" and serves until SIGINT or SIGTERM
  // shut the plug-ins down; then shuts the host down. Returns 0; throws
  // std::runtime_error with the line to print when a start-up step fails.
  int Serve();

 private:
  void LoadPlugins(const std::filesystem::path& programs);
  void PrepareHostFolder(const std::filesystem::path& programs);
  void ConnectPlugins(const std::filesystem::path& programs);
  // On the host thread: every plug-in's callback, then every plug-in's
  // start-up, the demo's maintenance runs, the web server, and then the
  // resolver's look-up of the computer's names (which never holds the site
  // up).
  void Start();
  // On the host thread, at SIGINT or SIGTERM: each plug-in's ShutdownIO, then
  // the loop ends.
  void StopPlugins();
  // After the loop: the web server, the site, the plug-ins, the host (which
  // saves its tables); a step that fails is logged and the others run.
  void ShutDown();

  // A plug-in member called by a host event (an action's "call plug-in").
  void CallPlugin(const std::string& name, const std::string& member);

  void LogHost(const std::string& line);

  const KvoHostOptions options_;
  // Held until the host has saved its tables, as the last thing it does.
  std::optional<HostFolderLock> folder_lock_;
  // Before the loop, destroyed after it: the loop may hold the libraries' code.
  std::optional<PluginLibrary> library_;
  std::vector<std::unique_ptr<PluginLibrary>> siblings_;
  EventLoop loop_;
  std::optional<LocalHost> host_;
  // Read with the hosts file as the web server's thread is told it changed;
  // looked up from the start of serving on (Start).
  std::shared_ptr<ComputerNames> names_;
  std::optional<HostSite> site_;
  std::optional<SiteLoginCheck> login_;
  std::optional<SiteRoads> roads_;
  std::optional<HttpServer> server_;
  std::string plugin_name_;
  bool write_demo_ = false;
};

}  // namespace kvo::host
