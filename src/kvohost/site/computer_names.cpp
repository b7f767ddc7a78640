#include "kvohost/site/computer_names.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "common/file_descriptor.h"
#include "common/file_stamp.h"
#include "common/text.h"
#include "kvohost/http/canonical_address.h"

namespace kvo::host {
namespace {

// What is read of the hosts file at most: an ad-blocking one holds a few
// hundred thousand names.
constexpr std::size_t kLongestHostsFile = 16 << 20;

// Hash and comparison that look a string_view up among strings.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using NameSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

std::string SystemHostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

// A name as the site compares it: small letters, no blanks at its ends, no
// final dot.
std::string PlainName(std::string_view name) {
  std::string lower = ToLowerAscii(Trim(name));
  if (!lower.empty() && lower.back() == '.') lower.pop_back();
  return lower;
}

// The hosts file's text; as much as was read when it cannot be read to
// its end, and at most kLongestHostsFile. Opened as the settings are, without
// waiting; only a regular file is read (a FIFO there would hold the reading
// thread, the web server's, until a writer came).
std::string ReadHostsFile(const std::filesystem::path& file) {
  std::string text;
  const FileDescriptor in = OpenWithoutWaiting(file.c_str(), O_RDONLY);
  struct stat info {};
  if (in.IsOpen() && ::fstat(in.Get(), &info) == 0 && S_ISREG(info.st_mode)) {
    ReadAll(in.Get(), text, kLongestHostsFile);
  }
  return text;
}

}  // namespace

// The names of the hosts file, by where they name this computer.
struct HostsFileNames {
  NameSet on_loopback;
  std::unordered_map<std::string, std::vector<std::string>, TextHash, std::equal_to<>> at_address;
};

struct ComputerNames::Known {
  std::string host_name;
  std::vector<std::string> own;  // the host name first
  NameSet own_set;
  NameSet resolver_on_loopback;  // the resolver's aliases of a loopback line
  std::shared_ptr<const HostsFileNames> hosts;
  FileStamp hosts_stamp;

  // The own names: the host name's, then the resolver's; its aliases of a
  // loopback line are loopback-mapped names instead.
  void SetOwn(const ResolverAnswer& resolver) {
    own.clear();
    own_set.clear();
    resolver_on_loopback.clear();
    AddOwn(host_name);
    if (!host_name.empty()) {
      const std::string short_name = host_name.substr(0, host_name.find('.'));
      AddOwn(short_name);
      AddOwn(short_name + ".local");
    }
    AddOwn(resolver.canonical);
    for (const std::string& alias : resolver.aliases) {
      if (!resolver.on_loopback) {
        AddOwn(alias);
      } else if (std::string plain = PlainName(alias); !plain.empty()) {
        resolver_on_loopback.insert(std::move(plain));
      }
    }
  }

 private:
  void AddOwn(std::string_view name) {
    std::string plain = PlainName(name);
    if (plain.empty() || !own_set.insert(plain).second) return;
    own.push_back(std::move(plain));
  }
};

struct ComputerNames::Shared {
  mutable std::mutex mutex;
  std::condition_variable changed;
  // Guarded by the mutex:
  std::shared_ptr<const Known> known;
  ResolverAnswer resolver_answer;
  bool started = false;    // Start was called
  bool resolving = false;  // the resolver's thread asks
  bool ask_again = false;  // it asks again once it has an answer
  bool stopping = false;
};

std::vector<std::string> ReachableAddresses(bool ipv6) {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
    std::array<char, INET6_ADDRSTRLEN> written{};
    const int family = entry->ifa_addr->sa_family;
    if (family == AF_INET) {
      const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
      const std::uint32_t host_order = ntohl(address.s_addr);
      if ((host_order >> 24) == 127 || (host_order >> 16) == 0xA9FE) continue;  // loopback, link-local
      if (::inet_ntop(AF_INET, &address, written.data(), written.size()) == nullptr) continue;
    } else if (family == AF_INET6 && ipv6) {
      const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
      if (IN6_IS_ADDR_LINKLOCAL(&address) || IN6_IS_ADDR_LOOPBACK(&address)) continue;
      if (::inet_ntop(AF_INET6, &address, written.data(), written.size()) == nullptr) continue;
    } else {
      continue;
    }
    std::string text = written.data();
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.push_back(std::move(text));
  }
  return addresses;
}

void ForEachHostsEntry(std::string_view text,
                       FunctionRef<void(const std::string& address, const std::string& name)> entry) {
  while (!text.empty()) {
    const std::size_t line_end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, line_end);
    text.remove_prefix(std::min(line_end + 1, text.size()));
    line = line.substr(0, line.find('#'));
    std::string address;
    bool first = true;
    while (!line.empty()) {
      const std::size_t start = line.find_first_not_of(" \t\r");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const std::size_t end = std::min(line.find_first_of(" \t\r"), line.size());
      const std::string_view field = line.substr(0, end);
      line.remove_prefix(end);
      if (first) {
        first = false;
        address = CanonicalAddress(field);
        if (address.empty()) break;
      } else if (const std::string name = PlainName(field); !name.empty()) {
        entry(address, name);
      }
    }
  }
}

// True when the resolver's entry gives addresses, each a loopback one.
bool OnlyLoopback(const hostent& entry) {
  if (entry.h_addr_list == nullptr || entry.h_addr_list[0] == nullptr) return false;
  for (char** address = entry.h_addr_list; *address != nullptr; ++address) {
    std::array<char, INET6_ADDRSTRLEN> written{};
    if (::inet_ntop(entry.h_addrtype, *address, written.data(), written.size()) == nullptr) return false;
    if (!IsLoopbackAddress(written.data())) return false;
  }
  return true;
}

std::optional<ResolverAnswer> ResolverNames(const std::string& host_name) {
  std::vector<char> buffer(16 * 1024);
  for (;;) {
    hostent entry{};
    hostent* found = nullptr;
    int error = 0;
    const int failed = ::gethostbyname_r(host_name.c_str(), &entry, buffer.data(), buffer.size(), &found, &error);
    if (failed == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (failed != 0 || found == nullptr) {
      if (error == TRY_AGAIN || failed != 0) return std::nullopt;
      return ResolverAnswer();
    }
    ResolverAnswer answer;
    if (found->h_name != nullptr) answer.canonical = found->h_name;
    for (char** alias = found->h_aliases; alias != nullptr && *alias != nullptr; ++alias) {
      answer.aliases.emplace_back(*alias);
    }
    answer.on_loopback = OnlyLoopback(*found);
    return answer;
  }
}

ComputerNames::ComputerNames() : ComputerNames(Sources{}) {}

ComputerNames::ComputerNames(Sources sources)
    : sources_(std::move(sources)),
      shared_(std::make_shared<Shared>()),
      // Watching before the first read: a change meanwhile is told.
      watch_(sources_.hosts_file.parent_path().empty() ? std::filesystem::path(".") : sources_.hosts_file.parent_path(),
             &watches_),
      file_watch_(FolderWatch::OfFile(sources_.hosts_file, &watches_)) {
  if (!sources_.resolver) sources_.resolver = ResolverNames;
  Publish(Read());
}

ComputerNames::~ComputerNames() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->changed.notify_all();
  if (!resolver_.joinable()) return;
  if (shared_->resolving) {
    resolver_.detach();  // it holds only the shared state and a copy of the resolver
  } else {
    resolver_.join();  // it has ended, or ends without the lock
  }
}

void ComputerNames::Start() {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->started) return;
    shared_->started = true;
  }
  AskResolver();
}

void ComputerNames::Told() {
  const FolderWatch::Changes changes = watch_.Take();
  const bool written = file_watch_.Take().Any();
  const std::string file = sources_.hosts_file.filename().string();
  const bool entry_changed =
      changes.everything || std::find(changes.names.begin(), changes.names.end(), file) != changes.names.end();
  // A file replaced (or made) is another file: its own watch follows it.
  if (entry_changed || !file_watch_.Watching()) file_watch_ = FolderWatch::OfFile(sources_.hosts_file, &watches_);
  if (!written && !entry_changed) return;
  if (FileStamp::Of(sources_.hosts_file) == Current()->hosts_stamp) return;
  Publish(Read());
  AskResolver();  // the host name's line may have changed too
}

std::shared_ptr<ComputerNames::Known> ComputerNames::Read() const {
  auto known = std::make_shared<Known>();
  known->host_name = sources_.host_name.empty() ? SystemHostName() : sources_.host_name;
  // Stamped before it is read: a change while it is read is read next time.
  known->hosts_stamp = FileStamp::Of(sources_.hosts_file);
  auto hosts = std::make_shared<HostsFileNames>();
  ForEachHostsEntry(ReadHostsFile(sources_.hosts_file), [&](const std::string& address, const std::string& name) {
    if (IsLoopbackAddress(address)) {
      hosts->on_loopback.insert(name);
      return;
    }
    std::vector<std::string>& addresses = hosts->at_address[name];
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
  });
  known->hosts = std::move(hosts);
  return known;
}

void ComputerNames::Publish(std::shared_ptr<Known> known) {
  std::lock_guard lock(shared_->mutex);
  // The resolver's names as they are now: it may have answered while the
  // hosts file was read.
  known->SetOwn(shared_->resolver_answer);
  shared_->known = std::move(known);
}

std::shared_ptr<const ComputerNames::Known> ComputerNames::Current() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->known;
}

bool ComputerNames::Name(std::string_view name, std::string_view arrived_at) const {
  const std::shared_ptr<const Known> known = Current();
  if (known->own_set.contains(name)) return true;
  const HostsFileNames& hosts = *known->hosts;
  if ((hosts.on_loopback.contains(name) || known->resolver_on_loopback.contains(name)) &&
      IsLoopbackAddress(arrived_at)) {
    return true;
  }
  const auto mapped = hosts.at_address.find(name);
  if (mapped == hosts.at_address.end()) return false;
  const std::string arrived = CanonicalAddress(arrived_at);
  return !arrived.empty() && std::find(mapped->second.begin(), mapped->second.end(), arrived) != mapped->second.end();
}

std::vector<std::string> ComputerNames::OwnNames() const { return Current()->own; }

void ComputerNames::AskResolver() {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->started || shared_->stopping) return;
  if (shared_->resolving) {
    shared_->ask_again = true;
    shared_->changed.notify_all();
    return;
  }
  if (resolver_.joinable()) resolver_.join();  // it has ended, or ends without the lock
  shared_->resolving = true;
  resolver_ = std::thread([shared = shared_, resolver = sources_.resolver] { Resolve(shared, resolver); });
}

void ComputerNames::Resolve(const std::shared_ptr<Shared>& shared, const Resolver& resolver) {
  std::unique_lock lock(shared->mutex);
  while (!shared->stopping) {
    shared->ask_again = false;
    const std::string host_name = shared->known->host_name;
    lock.unlock();
    std::optional<ResolverAnswer> answer;
    try {
      answer = resolver(host_name);
    } catch (...) {
      answer.reset();
    }
    lock.lock();
    if (shared->stopping) break;
    if (answer) {
      shared->resolver_answer = std::move(*answer);
      auto answered = std::make_shared<Known>(*shared->known);
      answered->SetOwn(shared->resolver_answer);
      shared->known = std::move(answered);
      if (!shared->ask_again) break;
    } else {
      shared->changed.wait_for(lock, kResolverRetry, [&] { return shared->stopping || shared->ask_again; });
    }
  }
  shared->resolving = false;
}

}  // namespace kvo::host
