/*
 * Turns the command line into options, runs kvohost in one of two ways and maps the outcome to an
 * exit code. ParseArguments reports bad input by throwing std::invalid_argument, which RunKvoHost
 * answers with 2; later exceptions become 1. With a user name given, SetPassword stores a password
 * hash and ends without making a KvoHost. Otherwise the options build a KvoHost, and what Serve
 * returns is the exit code.
 */
#include "kvohost/kvohost_app.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "common/event_loop.h"
#include "kvohost/kvo_host.h"
#include "kvohost/site/site_login.h"
#include "platform/host/local_host.h"

namespace kvo::host {
namespace {

constexpr const char* kUsage =
    "usage: kvohost --home DIR [--demo] [--port N] [--bind ADDR] [--plugin FILE]... [--log-max-bytes N]\n"
    "       (--demo: a new host folder becomes a small demo house; --log-max-bytes: the host log's\n"
    "       bound, 10 MiB unless given, 0 for none, past which it moves to host.log.1)\n"
    "       kvohost --home DIR --set-password USER   (reads the password from stdin)";

struct Arguments : KvoHostOptions {
  // --set-password: store this user's password hash for the site's login and exit.
  std::string set_password_user;
};

// Fails with the reason as the message of a std::invalid_argument.
Arguments ParseArguments(int argc, char** argv) {
  Arguments arguments;
  bool have_home = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") throw std::invalid_argument(kUsage);
    if (option == "--demo") {
      arguments.demo = true;
      continue;
    }
    // Each option from here on takes the next argument as its value, whatever it looks like: after
    // "--home", the text "--demo" is a folder name.
    if (i + 1 >= argc) throw std::invalid_argument("missing value after " + option);
    const std::string value = argv[++i];
    if (option == "--home") {
      if (value.empty()) throw std::invalid_argument("empty --home");
      // Absolute from here: the host writes the folder's paths into settings
      // and playlists that other programs read from other folders.
      std::error_code error;
      arguments.home = std::filesystem::absolute(value, error);
      if (error) throw std::invalid_argument("cannot make --home " + value + " absolute: " + error.message());
      have_home = true;
    } else if (option == "--port") {
      std::size_t used = 0;
      unsigned long port = 0;
      try {
        port = std::stoul(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      // The whole text must be used: "80x" converts to 80 with used at 2 of 3 characters and is
      // refused. The range is checked before the cast, which would turn 70000 into 4464.
      if (used != value.size() || port > 65535) throw std::invalid_argument("not a port: " + value);
      arguments.port = static_cast<unsigned short>(port);
    } else if (option == "--log-max-bytes") {
      // from_chars accepts no sign or leading blank and reports a number too large for the type;
      // "10M" stops at the M, short of the end, and is refused.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), arguments.log_max_bytes);
      if (error != std::errc() || end != value.data() + value.size()) throw std::invalid_argument("not a size: " + value);
    } else if (option == "--plugin") {
      if (value.empty()) throw std::invalid_argument("empty --plugin");
      arguments.plugins.emplace_back(value);
    } else if (option == "--bind") {
      arguments.bind = value;
    } else if (option == "--set-password") {
      // The login splits "user:password" at the first colon.
      if (value.find(':') != std::string::npos) {
        throw std::invalid_argument("a user name cannot hold \":\" (the login could never name it): " + value);
      }
      // The users file keeps a name without blanks at its ends, and reads a
      // line that begins with ";" or "#" as a comment.
      if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) {
        throw std::invalid_argument("a user name cannot begin or end with a blank (it would be stored without it): \"" +
                                    value + "\"");
      }
      if (!value.empty() && (value.front() == ';' || value.front() == '#')) {
        throw std::invalid_argument(std::string("a user name cannot begin with \"") + value.front() +
                                    "\" (the users file would read it as a comment): " + value);
      }
      // The name becomes a key in an INI file (SetPassword), so marks of that syntax and control
      // characters such as a line break are refused. Without the cast, a UTF-8 byte such as 0xC3
      // would be negative where char is signed, and count as below 0x20.
      if (value.empty() || value.find_first_of("[]=") != std::string::npos ||
          std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        throw std::invalid_argument("not a user name: " + value);
      }
      arguments.set_password_user = value;
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  if (!have_home) throw std::invalid_argument(kUsage);
  return arguments;
}

// Reads one line from stdin as the password of the site's login and stores
// its hash in the host folder's users file.
int SetPassword(const Arguments& arguments) {
  std::string password;
  std::getline(std::cin, password);
  // getline drops only the line feed, so input ended by CR LF would otherwise have its CR hashed
  // as part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  // Checked before the host folder is made, so empty input leaves nothing behind.
  if (password.empty()) {
    std::cerr << "kvohost: no password on stdin" << std::endl;
    return 2;
  }
  LocalHost::CreateHostFolder(arguments.home);
  // LocalHost takes a loop to be built; this one is never run here, and is declared first so that
  // it outlives the host.
  EventLoop loop;
  LocalHost host(arguments.home, loop, LocalHost::Options{false});
  host.SaveINISetting("Users", arguments.set_password_user, HashPassword(password), kWebUsersFile);
  return 0;
}

}  // namespace

int RunKvoHost(int argc, char** argv) noexcept {
  try {
    // A write to a connection or pipe whose reader is gone then returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    Arguments arguments;
    try {
      // Only parsing sits in this inner try: a std::invalid_argument thrown later, while the host
      // starts, ends with 1 and not 2.
      arguments = ParseArguments(argc, argv);
    } catch (const std::invalid_argument& error) {
      std::cerr << "kvohost: " << error.what() << std::endl;
      return 2;
    }
    if (!arguments.set_password_user.empty()) return SetPassword(arguments);
    KvoHost host(arguments);
    return host.Serve();
  } catch (const std::exception& error) {
    std::cerr << "kvohost: " << error.what() << std::endl;
    return 1;
  } catch (...) {
    std::cerr << "kvohost: unknown error" << std::endl;
    return 1;
  }
}

}  // namespace kvo::host
