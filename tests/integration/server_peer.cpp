#include "server_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "remote_protocol/framing.h"
#include "support/eventually.h"
#include "support/files.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;

std::vector<std::string> WithLog(const fs::path& log, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"--log", log.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& arguments)
    : process_(fs::path(KVO_BIN_DIR) / "kvoMusicServer", WithLog(log_path_, arguments), {.capture_stderr = false}) {
  // The first line, "listening on ADDR:PORT".
  const unsigned short port = process_.WaitListening(10s);
  if (port != 0) port_ = port;
}

std::optional<int> ServerProcess::WaitExit(std::chrono::milliseconds timeout) { return process_.Wait(timeout); }

std::optional<int> ServerProcess::Terminate() { return process_.Terminate(5s); }

std::vector<std::string> ServerProcess::LogLines() const { return SplitLines(ReadFile(log_path_)); }

std::vector<std::string> ServerProcess::LogTexts() const {
  static const std::regex kStamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ");
  constexpr std::size_t kStampLength = 20;
  std::vector<std::string> texts;
  for (const std::string& line : LogLines()) {
    const bool stamped = line.size() >= kStampLength && std::regex_match(line.substr(0, kStampLength), kStamp);
    texts.push_back(stamped ? line.substr(kStampLength) : line);
  }
  return texts;
}

bool ServerProcess::LogHas(const std::string& text) const { return LogCount(text) > 0; }

std::size_t ServerProcess::LogCount(const std::string& text) const {
  const std::vector<std::string> texts = LogTexts();
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

bool ServerProcess::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
  return Eventually([&] { return LogHas(text); }, timeout);
}

std::size_t ServerProcess::ResidentBytes() const {
  std::ifstream status("/proc/" + std::to_string(process_.Pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  }
  throw std::runtime_error("no VmRSS for the server");
}

Client::Client(int port, const char* from) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  if (from != nullptr) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(fd_.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) throw std::runtime_error("bind");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("connect: "s + std::strerror(errno));
  }
}

void Client::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd_.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send: "s + std::strerror(errno));
    sent += static_cast<std::size_t>(n);
  }
}

std::string Client::Receive(std::size_t frames, std::chrono::milliseconds timeout) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (static_cast<std::size_t>(std::count(received.begin(), received.end(), remote::kETX)) < frames) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_.Get(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = recv(fd_.Get(), buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      break;
    }
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

bool Client::WaitClosed(std::chrono::milliseconds timeout) {
  return Eventually(
      [&] {
        if (!closed_) Receive(1000, 50ms);  // what comes meanwhile is dropped
        return closed_;
      },
      timeout, 0ms);
}

}  // namespace kvo::test
