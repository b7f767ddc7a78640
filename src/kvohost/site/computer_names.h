#pragma once

// The names this computer is known by, for the site's rule of whom it
// answers without a login (site_trust.h), and where each of them names it:
// - its own names, on every address it is reached at: its host name
//   (gethostname), also without its domain and as NAME.local, the canonical
//   name the resolver gives the host name, and the resolver's aliases of it
//   when they do not map it to loopback;
// - a name the hosts file (/etc/hosts) maps to a loopback address, or the
//   resolver gives as an alias of the host name on a loopback address, only
//   on a connection that arrived at a loopback address: an ad-blocking hosts
//   file maps tens of thousands of other sites' names there, some on the
//   host name's own line ("127.0.0.1 vm adserver.example"), and any of those
//   sites could otherwise reach the house from another computer;
// - a name it maps to another address, only on a connection that arrived
//   at that address (one of this computer's, or none arrives there).
// The hosts file is read at the start and again whenever it changes: it
// and its folder are watched (FolderWatch), and the loop that waits for the watch's
// descriptor (the web server's thread) has it read again (Told). The
// resolver is asked after the start, on a thread of its own: the site never
// waits for it; its names come in when it answers, a resolver that could not
// answer is asked again a minute later, and a change of the hosts file has it
// asked again.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/folder_watch.h"
#include "common/function_ref.h"

namespace kvo::host {

// What the resolver gives for a host name: its canonical name (empty when
// it knows no such name), its aliases, and whether every address it gave is
// a loopback one (the name's hosts file line maps it there).
struct ResolverAnswer {
  std::string canonical;
  std::vector<std::string> aliases;
  bool on_loopback = false;
};

class ComputerNames {
 public:
  // The resolver's answer for a host name; nullopt when it could not answer
  // now (asked again later). May take the resolver's time.
  using Resolver = std::function<std::optional<ResolverAnswer>(const std::string& host_name)>;

  // Where the names come from; the defaults are the system's.
  struct Sources {
    std::filesystem::path hosts_file = "/etc/hosts";
    std::string host_name;  // empty: gethostname's
    Resolver resolver;      // null: the system's resolver (ResolverNames)
  };

  // Reads the host name and the hosts file and watches the hosts file's
  // folder; asks no resolver until Start.
  ComputerNames();
  explicit ComputerNames(Sources sources);
  // A resolver that has not answered yet is not waited for: its thread ends
  // on its own, and its answer is dropped.
  ~ComputerNames();
  ComputerNames(const ComputerNames&) = delete;
  ComputerNames& operator=(const ComputerNames&) = delete;

  // Asks the resolver on a thread of its own; returns at once. Once at most.
  void Start();

  // The descriptor that is readable when the hosts file's folder changed,
  // for the loop that waits for it on a copy of its own (-1 when the folder
  // cannot be watched); and what that loop calls then: the hosts file is
  // read again when it changed, and the resolver asked again. Told: one
  // thread at a time.
  int ChangeDescriptor() const noexcept { return watch_.Watching() ? watch_.Descriptor() : file_watch_.Descriptor(); }
  void Told();

  // True when `name` (a Host header's name, as ParseHostHeader gives it:
  // small letters, no final dot) names this computer on a connection that
  // arrived at `arrived_at` (an address as written). Thread-safe.
  bool Name(std::string_view name, std::string_view arrived_at) const;

  // The computer's own names (not those of the hosts file), the host name
  // first. Thread-safe.
  std::vector<std::string> OwnNames() const;

  // How long after a resolver that could not answer it is asked again.
  static constexpr std::chrono::seconds kResolverRetry{60};

 private:
  struct Known;
  struct Shared;

  // The names of the host name and the hosts file, as now written (the
  // resolver's own names are set as it is published).
  std::shared_ptr<Known> Read() const;
  void Publish(std::shared_ptr<Known> known);
  std::shared_ptr<const Known> Current() const;
  // Has the resolver asked (again): starts its thread, or has the running
  // one ask again once it answers.
  void AskResolver();
  // The resolver's thread: asks until it answers, or the names end.
  static void Resolve(const std::shared_ptr<Shared>& shared, const Resolver& resolver);

  Sources sources_;
  // What the resolver's thread shares with the names; it outlives them
  // while a resolver does not answer.
  std::shared_ptr<Shared> shared_;
  // Told's thread. The folder's watch tells the file replaced or created,
  // the file's own watch a write in place (also under a hosts file mounted
  // over /etc/hosts, whose writes its folder's watch never sees).
  FolderWatchSet watches_;
  FolderWatch watch_;       // of the hosts file's folder
  FolderWatch file_watch_;  // of the hosts file itself, made again as it is replaced
  std::thread resolver_;    // guarded by the shared mutex
};

// Each name of a hosts file (as /etc/hosts is written: an address, then its
// names, "#" a comment) with its address, in the file's order: the address
// as inet_ntop writes it (an IPv4 address mapped into IPv6 as the IPv4 one,
// no zone), the name in small letters without a final dot. Lines whose
// first field is no address are left out. Linear in the text's size.
void ForEachHostsEntry(std::string_view text,
                       FunctionRef<void(const std::string& address, const std::string& name)> entry);

// The resolver's canonical name and aliases for `host_name` (gethostbyname_r,
// which reads the hosts file first); nullopt when the resolver could not
// answer now. May take the resolver's time.
std::optional<ResolverAnswer> ResolverNames(const std::string& host_name);

// The addresses another computer of the house (a phone) can reach this one
// at: those of its interfaces that are up, as inet_ntop writes them, in the
// interfaces' order, without loopback and link-local addresses and without
// repeats; the IPv4 ones, and the IPv6 ones too when `ipv6`. Empty when the
// interfaces cannot be read.
std::vector<std::string> ReachableAddresses(bool ipv6);

}  // namespace kvo::host
