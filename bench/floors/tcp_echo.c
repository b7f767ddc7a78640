/* The least work a TCP server can do to answer a frame, as the peer of the
 * remote round-trip benchmark: it sends back what it reads.
 *
 *   tcp_echo       listens on 127.0.0.1 (a free port, printed as "PORT\n"
 *                  on stdout) and serves one connection at a time: each
 *                  read is written back whole, until the peer closes
 *
 * Blocking reads and writes, one thread: two system calls per round trip.
 * Runs until it is killed.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void fail(const char* what) {
  perror(what);
  exit(1);
}

static int write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written <= 0) return -1;
    bytes += written;
    count -= (size_t)written;
  }
  return 0;
}

int main(void) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) fail("socket");
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, (struct sockaddr*)&address, sizeof address) != 0) fail("bind");
  if (listen(listener, 16) != 0) fail("listen");
  socklen_t length = sizeof address;
  if (getsockname(listener, (struct sockaddr*)&address, &length) != 0) fail("getsockname");
  printf("%d\n", ntohs(address.sin_port));
  fflush(stdout);
  for (;;) {
    const int peer = accept(listener, NULL, NULL);
    if (peer < 0) continue;
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(peer, buffer, sizeof buffer);
      if (got <= 0 || write_all(peer, buffer, (size_t)got) != 0) break;
    }
    close(peer);
  }
}
