#include "server/server_options.h"

#include <charconv>
#include <stdexcept>

#include "common/path_text.h"
#include "common/text.h"

namespace kvo::server {

ServerOptions ParseServerOptions(const std::vector<std::string>& arguments) {
  ServerOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name != "--port" && name != "--bind" && name != "--allow" && name != "--log" && name != "--home" &&
        name != "--computer-name") {
      throw std::invalid_argument("unknown argument " + name);
    }
    if (i + 1 >= arguments.size()) throw std::invalid_argument(name + " needs a value");
    const std::string& value = arguments[++i];
    if (name == "--port") {
      unsigned port = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc() || end != value.data() + value.size() || port > 65535) {
        throw std::invalid_argument("bad port " + value);
      }
      options.port = static_cast<unsigned short>(port);
    } else if (name == "--bind") {
      options.bind = value;
    } else if (name == "--allow") {
      options.allow.clear();
      for (const std::string& address : Split(value, ",")) {
        const std::string_view trimmed = Trim(address);
        if (!trimmed.empty()) options.allow.emplace_back(trimmed);
      }
      if (options.allow.empty()) throw std::invalid_argument("--allow needs at least one address");
    } else if (name == "--home") {
      options.home = value;
    } else if (name == "--computer-name") {
      if (value.empty() || !IsSafePathName(value)) throw std::invalid_argument("bad computer name " + value);
      options.computer_name = value;
    } else {
      options.log_path = value;
    }
  }
  return options;
}

}  // namespace kvo::server
