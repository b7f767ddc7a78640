#pragma once

// Downloads one web resource into memory with libcurl. Blocks the calling
// thread for at most the time-out. Any thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace kvo::http {

struct GetOptions {
  std::chrono::milliseconds timeout{5000};  // the whole download, connection included
  std::size_t max_bytes = 1024 * 1024;      // a larger answer is refused
  // When set, the download stops soon after the flag is (a second at most).
  const std::atomic<bool>* stop = nullptr;
};

// The body of a GET of `url` (redirects followed, at most 5, http and https
// only). Throws std::runtime_error naming the reason: a scheme other than
// http or https, no connection, the time-out, the stop flag, an answer
// larger than max_bytes, or an HTTP status of 400 or more.
std::string Get(const std::string& url, const GetOptions& options = {});

}  // namespace kvo::http
