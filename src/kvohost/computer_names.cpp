/*
 * Gathers host names from the system, the resolver and the hosts file into one list.
 * NamesOfThisComputer drives the work and passes each candidate through AddName, which normalises
 * it and drops repeats, so names stay in the order they were first found. Interface addresses are
 * collected before the hosts file is parsed, because the parser asks a callback whether a line's
 * address is this computer's. A source that fails adds nothing, and the others still count.
 */
#include "kvohost/computer_names.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

#include "common/text.h"
#include "kvohost/site_trust.h"

namespace kvo::host {
namespace {

constexpr const char* kHostsFile = "/etc/hosts";
// What is read of the hosts file at most.
constexpr std::uintmax_t kLongestHostsFile = 1 << 20;

std::string HostName() {
  // gethostname may leave a cut name without a NUL; the zeroed array and the byte held back from
  // the call keep the text terminated.
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

// The canonical name and aliases the resolver gives for `name`.
std::vector<std::string> ResolverNames(const std::string& name) {
  std::vector<std::string> names;
  hostent entry{};
  hostent* found = nullptr;
  int error = 0;
  // The strings `entry` points to live in this buffer, so they are copied out before it goes. A
  // reply too large for it fails the call and yields no names.
  std::vector<char> buffer(16 * 1024);
  if (::gethostbyname_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found, &error) != 0 || found == nullptr) {
    return names;
  }
  if (found->h_name != nullptr) names.emplace_back(found->h_name);
  for (char** alias = found->h_aliases; alias != nullptr && *alias != nullptr; ++alias) names.emplace_back(*alias);
  return names;
}

// The addresses of the computer's interfaces, as written.
std::vector<std::string> InterfaceAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  // Frees the list on return and also when a string allocation throws.
  const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, ::freeifaddrs);
  for (const ifaddrs* each = list; each != nullptr; each = each->ifa_next) {
    if (each->ifa_addr == nullptr) continue;
    const int family = each->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    std::array<char, NI_MAXHOST> text{};
    const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (::getnameinfo(each->ifa_addr, length, text.data(), text.size(), nullptr, 0, NI_NUMERICHOST) != 0) continue;
    std::string address = text.data();
    address = address.substr(0, address.find('%'));  // an IPv6 address's zone
    addresses.push_back(std::move(address));
  }
  return addresses;
}

}  // namespace

void AddName(std::vector<std::string>& names, std::string_view name) {
  std::string lower = ToLowerAscii(Trim(name));
  // Comes before the duplicate check, so "Box.lan." and "box.lan" count as one name.
  if (!lower.empty() && lower.back() == '.') lower.pop_back();
  if (lower.empty() || std::find(names.begin(), names.end(), lower) != names.end()) return;
  names.push_back(std::move(lower));
}

std::vector<std::string> NamesInHostsFile(std::string_view text, FunctionRef<bool(std::string_view)> is_own) {
  std::vector<std::string> names;
  for (std::string_view line : Split(text, "\n")) {
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> fields;
    while (!line.empty()) {
      const std::size_t start = line.find_first_not_of(" \t\r");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      // The last field has no blank after it: the minimum turns npos into the rest of the line.
      const std::size_t end = std::min(line.find_first_of(" \t\r"), line.size());
      fields.push_back(line.substr(0, end));
      line.remove_prefix(end);
    }
    if (fields.size() < 2 || !is_own(fields[0])) continue;
    for (std::size_t i = 1; i < fields.size(); ++i) AddName(names, fields[i]);
  }
  return names;
}

std::vector<std::string> NamesOfThisComputer() {
  std::vector<std::string> names;
  const std::string host_name = HostName();
  AddName(names, host_name);
  if (!host_name.empty()) {
    // "box.lan" gives "box" and then "box.local"; without a dot the short name equals the host
    // name and AddName drops it.
    const std::string short_name = host_name.substr(0, host_name.find('.'));
    AddName(names, short_name);
    AddName(names, short_name + ".local");
    for (const std::string& name : ResolverNames(host_name)) AddName(names, name);
  }
  const std::vector<std::string> own = InterfaceAddresses();
  std::ifstream file(kHostsFile, std::ios::binary);
  std::string hosts(kLongestHostsFile, '\0');
  file.read(hosts.data(), static_cast<std::streamsize>(hosts.size()));
  // A file shorter than the buffer ends the read in a failed state, but gcount still tells the
  // bytes read. It is 0 when the file did not open, which leaves an empty text.
  hosts.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  const auto is_own = [&](std::string_view address) {
    return IsLoopbackAddress(address) ||
           std::any_of(own.begin(), own.end(), [&](const std::string& each) { return EqualsNoCase(each, address); });
  };
  for (const std::string& name : NamesInHostsFile(hosts, is_own)) AddName(names, name);
  return names;
}

}  // namespace kvo::host
