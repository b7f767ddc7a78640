#pragma once

#include <string>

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

}  // namespace kvo::test
