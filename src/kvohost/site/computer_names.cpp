#include "kvohost/site/computer_names.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "common/text.h"
#include "kvohost/http/canonical_address.h"

namespace kvo::host {
namespace {

// What is read of the hosts file at most: an ad-blocking one holds a few
// hundred thousand names.
constexpr std::streamsize kLongestHostsFile = 16 << 20;

// Hash and comparison that look a string_view up among strings.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using NameSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// What tells that a file was written since it was read; all zero for a
// missing one.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp Of(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return {};
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
  }
  bool operator==(const FileStamp& other) const noexcept {
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified) &&
           same(changed, other.changed);
  }
};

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

std::string ReadHostsFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<std::size_t>(kLongestHostsFile), '\0');
  in.read(text.data(), kLongestHostsFile);
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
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
  std::shared_ptr<const HostsFileNames> hosts;
  FileStamp hosts_stamp;

  // The own names: the host name's, then the resolver's.
  void SetOwn(const std::vector<std::string>& resolver_names) {
    own.clear();
    own_set.clear();
    AddOwn(host_name);
    if (!host_name.empty()) {
      const std::string short_name = host_name.substr(0, host_name.find('.'));
      AddOwn(short_name);
      AddOwn(short_name + ".local");
    }
    for (const std::string& name : resolver_names) AddOwn(name);
  }

 private:
  void AddOwn(std::string_view name) {
    std::string plain = PlainName(name);
    if (plain.empty() || !own_set.insert(plain).second) return;
    own.push_back(std::move(plain));
  }
};

struct ComputerNames::Lookup {
  std::mutex mutex;
  bool done = false;                               // guarded by mutex
  std::optional<std::vector<std::string>> answer;  // guarded by mutex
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

std::optional<std::vector<std::string>> ResolverNames(const std::string& host_name) {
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
      return std::vector<std::string>();
    }
    std::vector<std::string> names;
    if (found->h_name != nullptr) names.emplace_back(found->h_name);
    for (char** alias = found->h_aliases; alias != nullptr && *alias != nullptr; ++alias) names.emplace_back(*alias);
    return names;
  }
}

ComputerNames::ComputerNames() : ComputerNames(Sources{}) {}

ComputerNames::ComputerNames(Sources sources) : sources_(std::move(sources)) {
  if (!sources_.resolver) sources_.resolver = ResolverNames;
  Publish(Read());
}

ComputerNames::~ComputerNames() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  if (!lookup_thread_.joinable()) return;
  bool done = false;
  {
    std::lock_guard lock(lookup_->mutex);
    done = lookup_->done;
  }
  if (done) {
    lookup_thread_.join();
  } else {
    lookup_thread_.detach();  // it holds only its own Lookup and a copy of the resolver
  }
}

void ComputerNames::Start() {
  if (watcher_.joinable()) return;
  watcher_ = std::thread([this] { Watch(); });
}

std::shared_ptr<const ComputerNames::Known> ComputerNames::Read() const {
  auto known = std::make_shared<Known>();
  known->host_name = sources_.host_name.empty() ? SystemHostName() : sources_.host_name;
  {
    std::lock_guard lock(mutex_);
    known->SetOwn(resolver_names_);
  }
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

void ComputerNames::Publish(std::shared_ptr<const Known> known) {
  std::lock_guard lock(mutex_);
  known_ = std::move(known);
}

std::shared_ptr<const ComputerNames::Known> ComputerNames::Current() const {
  std::lock_guard lock(mutex_);
  return known_;
}

bool ComputerNames::Name(std::string_view name, std::string_view arrived_at) const {
  const std::shared_ptr<const Known> known = Current();
  if (known->own_set.contains(name)) return true;
  const HostsFileNames& hosts = *known->hosts;
  if (hosts.on_loopback.contains(name) && IsLoopbackAddress(arrived_at)) return true;
  const auto mapped = hosts.at_address.find(name);
  if (mapped == hosts.at_address.end()) return false;
  const std::string arrived = CanonicalAddress(arrived_at);
  return !arrived.empty() && std::find(mapped->second.begin(), mapped->second.end(), arrived) != mapped->second.end();
}

std::vector<std::string> ComputerNames::OwnNames() const { return Current()->own; }

void ComputerNames::StartLookup(const std::string& host_name) {
  lookup_ = std::make_shared<Lookup>();
  lookup_thread_ = std::thread([lookup = lookup_, resolver = sources_.resolver, host_name] {
    std::optional<std::vector<std::string>> answer;
    try {
      answer = resolver(host_name);
    } catch (...) {
      answer.reset();
    }
    std::lock_guard lock(lookup->mutex);
    lookup->answer = std::move(answer);
    lookup->done = true;
  });
}

void ComputerNames::Watch() {
  using Clock = std::chrono::steady_clock;
  constexpr Clock::time_point kNotDue = Clock::time_point::max();
  Clock::time_point lookup_due = Clock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    std::shared_ptr<const Known> known = Current();
    if (!(FileStamp::Of(sources_.hosts_file) == known->hosts_stamp)) {
      known = Read();
      Publish(known);
      lookup_due = Clock::now();  // the host name's line may have changed too
    }
    if (lookup_) {
      std::optional<std::optional<std::vector<std::string>>> finished;
      {
        std::lock_guard lookup_lock(lookup_->mutex);
        if (lookup_->done) finished = std::move(lookup_->answer);
      }
      if (finished) {
        lookup_thread_.join();
        lookup_.reset();
        if (!*finished) {
          lookup_due = std::min(lookup_due, Clock::now() + kResolverRetry);
        } else {
          auto answered = std::make_shared<Known>(*Current());
          answered->SetOwn(**finished);
          {
            std::lock_guard names_lock(mutex_);
            resolver_names_ = std::move(**finished);
          }
          Publish(std::move(answered));
        }
      }
    }
    if (!lookup_ && lookup_due <= Clock::now()) {
      lookup_due = kNotDue;
      StartLookup(known->host_name);
    }
    lock.lock();
    stop_.wait_for(lock, kHostsFileLook, [this] { return stopping_; });
  }
}

}  // namespace kvo::host
