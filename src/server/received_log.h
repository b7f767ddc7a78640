#pragma once

// What the server's log shows of the bytes one connection sends: the text
// of its "Received: " lines. An arrival that ends a frame is shown with the
// bytes of its frame that arrived before it; bytes of an unfinished frame
// wait for its end (or for the connection to close); junk (an arrival of no
// frame at all) is shown the first time only. So a peer that writes a byte
// at a time, or junk without end, costs the log a line per frame and one
// line per connection, not a line per write. Each text shows at most
// kShownBytes bytes, followed by "... (N bytes)" when more arrived. One
// connection; host thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvo::server {

class ReceivedLog {
 public:
  static constexpr std::size_t kShownBytes = 1024;

  // One arrival; `frame_held`: the connection held an unfinished frame
  // before it. Returns the text to log, or nothing when it waits or is junk
  // said before. The text lives until the next call, and no longer than
  // `bytes`.
  std::optional<std::string_view> Arrival(std::string_view bytes, bool frame_held);

  // The bytes still waiting (an unfinished frame at a close), once. The text
  // lives until the next call.
  std::optional<std::string_view> Waiting();

 private:
  void Hold(std::string_view bytes);

  std::string held_;            // the first kShownBytes bytes waiting
  std::size_t held_count_ = 0;  // all bytes waiting
  std::string shown_;           // the text last returned
  bool junk_said_ = false;
};

}  // namespace kvo::server
