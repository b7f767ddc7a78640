/*
 * Speaks HTTP/1.1 over blocking loopback sockets with requests put together by hand.
 * ConnectLoopback opens the socket for all the clients here. HttpExchange, and HttpGet through it,
 * read one connection to its end, while HttpConnection keeps its own open and holds bytes of a
 * following answer in pending_ until the next Receive. SlowReader leaves the answer in the
 * kernel's buffers and follows the server's side through /proc/net/tcp.
 */
#include "support/http_get.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace kvo::test {
namespace {

// A socket connected to 127.0.0.1:port, from the local address `from` and
// with a receive buffer of `receive_window` bytes when given; not open when
// that fails.
FileDescriptor ConnectLoopback(unsigned short port, const char* from = nullptr, int receive_window = 0) {
  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.IsOpen()) return fd;
  // The limit holds for each recv, not for a whole answer; when it passes, recv gives -1 and the
  // reading loops stop as at a close.
  timeval timeout{20, 0};
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // Set before connect, because TCP agrees on its window scale in the handshake.
  if (receive_window > 0) ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &receive_window, sizeof receive_window);
  if (from != nullptr) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
        ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      return {};
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

// An address and port as the system's table of TCP connections shows them
// (/proc/net/tcp): "0100007F:1F90" for 127.0.0.1:8080.
std::string TcpTableEnd(const sockaddr_in& address) {
  char text[16];
  // The table prints the address word as it lies in memory, hence no ntohl, but the port in host
  // order.
  std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
  return text;
}

}  // namespace

HttpConnection::HttpConnection(unsigned short port) : fd_(ConnectLoopback(port)) {}

HttpConnection::HttpConnection(unsigned short port, const char* from) : fd_(ConnectLoopback(port, from)) {}

void HttpConnection::Send(const std::string& target, const std::string& form_body) {
  std::string request = (form_body.empty() ? "GET " : "POST ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!form_body.empty()) {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(form_body.size()) + "\r\n";
  }
  request += "\r\n" + form_body;
  SendRaw(request);
}

void HttpConnection::SendRaw(const std::string& bytes) {
  // MSG_NOSIGNAL turns a send to a closed connection into an error instead of a SIGPIPE, which
  // could end the test program.
  if (fd_.IsOpen()) ::send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool HttpConnection::ClosedByServer(int milliseconds) {
  pollfd entry{fd_.Get(), POLLIN, 0};
  if (::poll(&entry, 1, milliseconds) != 1) return false;
  char byte = 0;
  // The peek leaves an answer's byte in place for Receive; 0 is an orderly close, ECONNRESET an
  // abrupt one.
  const ssize_t got = ::recv(fd_.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

bool HttpConnection::Silent(int milliseconds) {
  if (!pending_.empty()) return false;
  pollfd entry{fd_.Get(), POLLIN, 0};
  // A close by the server also makes the socket readable, so it does not count as silence.
  return ::poll(&entry, 1, milliseconds) == 0;
}

HttpReply HttpConnection::Receive() {
  HttpReply reply;
  char buffer[8192];
  const auto read_more = [&] {
    const ssize_t got = fd_.IsOpen() ? ::recv(fd_.Get(), buffer, sizeof buffer, 0) : -1;
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
  };
  std::size_t split;
  while ((split = pending_.find("\r\n\r\n")) == std::string::npos) {
    // An answer cut short leaves status 0, and the bytes that did come stay in pending_.
    if (!read_more()) return reply;
  }
  const std::string head = pending_.substr(0, split);
  std::size_t length = 0;
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    // "Content-Length: " has 16 characters, so the number starts 2 + 16 = 18 past the line break.
    // The name is matched in exactly this case; without such a line the body counts as empty.
    if (head.compare(at + 2, 16, "Content-Length: ") == 0) length = std::stoul(head.substr(at + 18));
  }
  // With a head of 80 bytes and a length of 10, the whole answer takes 80 + 4 + 10 = 94 bytes.
  while (pending_.size() < split + 4 + length) {
    if (!read_more()) return reply;
  }
  reply.head = head;
  reply.body = pending_.substr(split + 4, length);
  pending_.erase(0, split + 4 + length);
  if (head.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::stoi(head.substr(9, 3));
  return reply;
}

std::string HttpExchange(unsigned short port, const std::string& request) {
  const FileDescriptor fd = ConnectLoopback(port);
  if (!fd.IsOpen()) return {};
  ::send(fd.Get(), request.data(), request.size(), MSG_NOSIGNAL);
  ::shutdown(fd.Get(), SHUT_WR);
  std::string data;
  char buffer[8192];
  ssize_t got = 0;
  while ((got = ::recv(fd.Get(), buffer, sizeof buffer, 0)) > 0) data.append(buffer, static_cast<std::size_t>(got));
  return data;
}

HttpReply HttpGet(unsigned short port, const std::string& target, const std::string& extra_headers) {
  HttpReply reply;
  // "Connection: close" asks the server to close after this answer, and that close is what ends
  // the reading.
  const std::string data = HttpExchange(
      port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers + "\r\n");
  const std::size_t split = data.find("\r\n\r\n");
  // Without a blank line split is npos: all the data becomes the head and the body stays empty.
  reply.head = data.substr(0, split);
  reply.body = split == std::string::npos ? std::string() : data.substr(split + 4);
  if (data.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::stoi(data.substr(9, 3));
  return reply;
}

SlowReader::SlowReader(unsigned short port, const std::string& target, const char* from)
    : fd_(ConnectLoopback(port, from, kWindow)) {
  if (!fd_.IsOpen()) return;
  sockaddr_in ours{};
  sockaddr_in theirs{};
  socklen_t size = sizeof ours;
  ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&ours), &size);
  size = sizeof theirs;
  ::getpeername(fd_.Get(), reinterpret_cast<sockaddr*>(&theirs), &size);
  // The table names a socket's own address first, so the server's row has theirs before ours; this
  // client's own row has them the other way round and does not match.
  server_end_ = TcpTableEnd(theirs) + " " + TcpTableEnd(ours);
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd_.Get(), request.data(), request.size(), MSG_NOSIGNAL);
}

std::string SlowReader::Peek(std::chrono::milliseconds wait) {
  pollfd entry{fd_.Get(), POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(wait.count())) != 1) return {};
  char bytes[16];
  const ssize_t got = ::recv(fd_.Get(), bytes, sizeof bytes, MSG_PEEK);
  return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
}

std::size_t SlowReader::Read(std::size_t most) {
  std::vector<char> bytes(most);
  std::size_t got = 0;
  pollfd entry{fd_.Get(), POLLIN, 0};
  // Only the wait for the first bytes is long; after that just what is already here is taken, so
  // the count may be below `most`.
  while (got < most && ::poll(&entry, 1, got == 0 ? 5000 : 0) == 1) {
    const ssize_t read = ::recv(fd_.Get(), bytes.data() + got, most - got, 0);
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  return got;
}

bool SlowReader::ServerEndClosed() const {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    // "  N: LOCAL REMOTE STATE ...", STATE 01 while established.
    const std::size_t at = line.find(server_end_);
    if (at != std::string::npos) return line.compare(at + server_end_.size(), 3, " 01") != 0;
  }
  // A connection with no row left in the table has ended altogether.
  return true;
}

}  // namespace kvo::test
