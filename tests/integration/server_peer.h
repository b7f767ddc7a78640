#pragma once

// kvoMusicServer as the integration tests drive it: the program as a child
// process with its log in a temporary folder, and a plain TCP client.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_descriptor.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo::test {

// One kvoMusicServer process, started with an argument vector, its log in a
// temporary folder.
class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& arguments);

  int Port() const { return port_; }
  const std::string& FirstLine() const { return process_.FirstLine(); }
  pid_t Pid() const { return process_.Pid(); }
  const std::filesystem::path& LogPath() const { return log_path_; }

  // The exit status, or nothing when the process has not ended in time.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  std::optional<int> Terminate();

  // The log's lines.
  std::vector<std::string> LogLines() const;

  // The log's lines without their date and time.
  std::vector<std::string> LogTexts() const;

  bool LogHas(const std::string& text) const;
  // How many lines of the log are `text`.
  std::size_t LogCount(const std::string& text) const;

  // Waits until the log holds the line.
  bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

  // The server's resident memory in bytes (VmRSS).
  std::size_t ResidentBytes() const;

 private:
  TempFolder folder_{"server"};
  std::filesystem::path log_path_ = folder_ / "kvoMusicServer.txt";
  Process process_;
  int port_ = -1;
};

// A plain blocking TCP client of 127.0.0.1 with time-outs on reads,
// optionally from another local address.
class Client {
 public:
  explicit Client(int port, const char* from = nullptr);

  // Throws std::runtime_error when the server closed the connection.
  void Send(const std::string& bytes);

  // Reads until `frames` frame ends arrived, the peer closed, or the time ran out.
  std::string Receive(std::size_t frames, std::chrono::milliseconds timeout = std::chrono::seconds(3));

  // True when the server closed the connection within the time.
  bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(3));

 private:
  FileDescriptor fd_;
  bool closed_ = false;
};

}  // namespace kvo::test
