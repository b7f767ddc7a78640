#include "server/received_log.h"

#include <algorithm>

#include "remote_protocol/framing.h"

namespace kvo::server {

std::optional<std::string_view> ReceivedLog::Arrival(std::string_view bytes, bool frame_held) {
  const std::size_t start = frame_held ? 0 : bytes.find(remote::kSTX);
  if (start == std::string_view::npos) {
    // No frame at all: junk.
    if (junk_said_) return std::nullopt;
    junk_said_ = true;
    Hold(bytes);
    return Waiting();
  }
  const bool ends_frame = bytes.find(remote::kETX, frame_held ? 0 : start + 1) != std::string_view::npos;
  // Mostly a whole frame comes in one arrival, with nothing waiting: it is
  // shown as it came.
  if (ends_frame && held_count_ == 0 && bytes.size() <= kShownBytes) return bytes;
  Hold(bytes);
  if (!ends_frame) return std::nullopt;
  return Waiting();
}

std::optional<std::string_view> ReceivedLog::Waiting() {
  if (held_count_ == 0) return std::nullopt;
  shown_.swap(held_);  // the rooms of both are kept for the next arrivals
  if (held_count_ > kShownBytes) shown_ += "... (" + std::to_string(held_count_) + " bytes)";
  held_.clear();
  held_count_ = 0;
  return shown_;
}

void ReceivedLog::Hold(std::string_view bytes) {
  const std::size_t room = kShownBytes - held_.size();
  held_.append(bytes.substr(0, std::min(room, bytes.size())));
  held_count_ += bytes.size();
}

}  // namespace kvo::server
