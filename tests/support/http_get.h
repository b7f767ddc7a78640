#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "common/file_descriptor.h"

namespace kvo::test {

// An HTTP answer as it came: status 0 when no answer came.
struct HttpReply {
  int status = 0;
  std::string head;  // the status line and headers, without the blank line
  std::string body;
};

// One GET on its own connection to 127.0.0.1:port, the target sent exactly
// as given; `extra_headers` are whole "Name: value\r\n" lines. Reads until
// the server closes (at most 20 seconds without data).
HttpReply HttpGet(unsigned short port, const std::string& target, const std::string& extra_headers = "");

// Sends `request` exactly as given on its own connection to 127.0.0.1:port,
// ends the sending side and returns every byte the server writes until it
// closes (at most 20 seconds without data).
std::string HttpExchange(unsigned short port, const std::string& request);

// One kept-alive connection to 127.0.0.1:port: requests one after the other,
// each answer read by its Content-Length (at most 20 seconds without data).
class HttpConnection {
 public:
  explicit HttpConnection(unsigned short port);
  // From the local address `from` (another loopback address, "127.0.0.2"),
  // as a second computer of the network would connect.
  HttpConnection(unsigned short port, const char* from);

  bool Connected() const noexcept { return fd_.IsOpen(); }
  // Sends a request ("GET", or "POST" with a form body) without reading.
  void Send(const std::string& target, const std::string& form_body = "");
  // Sends the bytes exactly as given.
  void SendRaw(const std::string& bytes);
  // True when the server closes the connection within `milliseconds` with
  // no answer byte left to read before the end.
  bool ClosedByServer(int milliseconds);
  // Reads one answer; status 0 when none comes in time or the server closed.
  HttpReply Receive();
  // True when no byte of an answer arrives within `milliseconds`.
  bool Silent(int milliseconds);
  HttpReply Get(const std::string& target) {
    Send(target);
    return Receive();
  }

 private:
  FileDescriptor fd_;
  std::string pending_;  // bytes read beyond the last answer
};

// A client that asks for `target` (one GET) and takes the answer only when
// told, through a small receive window: the server can send it no more than
// that ahead of its reading. From the local address `from` when given, as
// HttpConnection.
class SlowReader {
 public:
  SlowReader(unsigned short port, const std::string& target, const char* from = nullptr);

  // The first bytes of the answer, left unread, once some came (waiting at
  // most `wait`); empty when none came or the server closed without an answer.
  std::string Peek(std::chrono::milliseconds wait);
  // Reads up to `most` bytes of what came (waiting up to 5 s for the first);
  // 0 at the end.
  std::size_t Read(std::size_t most);
  // True once the server has closed its end of the connection, while what it
  // sent before may still wait here to be read (the system's table of TCP
  // connections shows its end no longer established).
  bool ServerEndClosed() const;

 private:
  static constexpr int kWindow = 64 * 1024;

  FileDescriptor fd_;
  std::string server_end_;  // "ADDRESS:PORT ADDRESS:PORT" of the server's end, as /proc/net/tcp shows it
};

}  // namespace kvo::test
