/*
 * Turns the command line into ServerOptions. Parsing starts from the defaults and walks the
 * arguments as name and value pairs, so a repeated option replaces its earlier value, and the
 * first bad argument ends it with an exception. Numbers and the computer name are checked here,
 * while the bind address, the allowed addresses and the paths are passed on as given.
 */
#include "server/server_options.h"

#include <charconv>
#include <stdexcept>

#include "common/path_text.h"
#include "common/text.h"

namespace kvo::server {
namespace {

// A whole decimal number of at least `least`. Throws std::invalid_argument.
template <typename Number>
Number ParseCount(const std::string& name, const std::string& value, Number least) {
  Number number{};
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The end check refuses trailing text such as "10x"; empty or overflowing input sets error. A
  // negative number fails as well, either in from_chars for unsigned types or against least.
  if (error != std::errc() || end != value.data() + value.size() || number < least) {
    // substr(2) drops the dashes: "--frame-wait" with "0" reports "bad frame-wait 0".
    throw std::invalid_argument("bad " + name.substr(2) + " " + value);
  }
  return number;
}

}  // namespace

ServerOptions ParseServerOptions(const std::vector<std::string>& arguments) {
  ServerOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // Checked before the value, so an unknown last argument is reported as unknown. A name added
    // here also needs its own branch below, or its value lands in log_path.
    if (name != "--port" && name != "--bind" && name != "--allow" && name != "--log" && name != "--home" &&
        name != "--computer-name" && name != "--max-connections" && name != "--max-buffered" && name != "--frame-wait" &&
        name != "--log-max-bytes") {
      throw std::invalid_argument("unknown argument " + name);
    }
    if (i + 1 >= arguments.size()) throw std::invalid_argument(name + " needs a value");
    const std::string& value = arguments[++i];
    if (name == "--port") {
      // Wider than the port field, so 70000 parses and is then refused by the range check, and the
      // later cast loses nothing.
      unsigned port = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc() || end != value.data() + value.size() || port > 65535) {
        throw std::invalid_argument("bad port " + value);
      }
      options.port = static_cast<unsigned short>(port);
    } else if (name == "--bind") {
      options.bind = value;
    } else if (name == "--allow") {
      // The given list replaces the default, so the local address must be named again to stay
      // allowed.
      options.allow.clear();
      for (const std::string& address : Split(value, ",")) {
        const std::string_view trimmed = Trim(address);
        // Blank pieces are skipped: "a, ,b" gives a and b, while "," leaves nothing and throws
        // below.
        if (!trimmed.empty()) options.allow.emplace_back(trimmed);
      }
      if (options.allow.empty()) throw std::invalid_argument("--allow needs at least one address");
    } else if (name == "--home") {
      options.home = value;
    } else if (name == "--computer-name") {
      if (value.empty() || !IsSafePathName(value)) throw std::invalid_argument("bad computer name " + value);
      options.computer_name = value;
    } else if (name == "--max-connections") {
      options.limits.max_connections = ParseCount<std::size_t>(name, value, 1);
    } else if (name == "--max-buffered") {
      options.limits.max_buffered_bytes = ParseCount<std::size_t>(name, value, 1);
    } else if (name == "--frame-wait") {
      options.limits.frame_wait = std::chrono::seconds(ParseCount<std::int64_t>(name, value, 1));
    } else if (name == "--log-max-bytes") {
      // Zero is accepted here, unlike the limits above, because it means an unbounded log.
      options.log_max_bytes = ParseCount<std::uintmax_t>(name, value, 0);
    } else {
      options.log_path = value;
    }
  }
  return options;
}

}  // namespace kvo::server
