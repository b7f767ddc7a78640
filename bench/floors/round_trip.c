/* The client of the remote round-trip benchmark: times frames answered by
 * a server on 127.0.0.1.
 *
 *   round_trip PORT COUNT FRAME [SETUP]
 *
 * Connects (TCP_NODELAY), sends SETUP once when given (a configuration,
 * not answered), then COUNT times sends FRAME and reads until the answer's
 * end character (3) has come. Prints the median and the mean round trip in
 * nanoseconds: "MEDIAN MEAN\n". Exits 1 on any failure.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static void fail(const char* what) {
  perror(what);
  exit(1);
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void send_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t sent = write(fd, bytes, count);
    if (sent <= 0) fail("write");
    bytes += sent;
    count -= (size_t)sent;
  }
}

/* Reads until an end character arrives. */
static void read_answer(int fd) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) fail("read");
    if (memchr(buffer, 3, (size_t)got) != NULL) return;
  }
}

static int by_value(const void* a, const void* b) {
  const long long x = *(const long long*)a;
  const long long y = *(const long long*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: round_trip PORT COUNT FRAME [SETUP]\n");
    return 2;
  }
  const int port = atoi(argv[1]);
  const long count = atol(argv[2]);
  const char* frame = argv[3];
  if (count < 1) return 2;

  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) fail("socket");
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0) fail("connect");
  if (argc > 4) send_all(fd, argv[4], strlen(argv[4]));

  long long* times = malloc(sizeof(long long) * (size_t)count);
  if (times == NULL) fail("malloc");
  const size_t length = strlen(frame);
  long long total = 0;
  for (long i = 0; i < count; ++i) {
    const long long started = now_ns();
    send_all(fd, frame, length);
    read_answer(fd);
    times[i] = now_ns() - started;
    total += times[i];
  }
  qsort(times, (size_t)count, sizeof times[0], by_value);
  printf("%lld %lld\n", times[count / 2], total / count);
  close(fd);
  free(times);
  return 0;
}
