#include "server/received_log.h"

#include <algorithm>

#include "remote_protocol/framing.h"

namespace kvo::server {

std::optional<std::string> ReceivedLog::Arrival(std::string_view bytes, bool frame_held) {
  const std::size_t start = frame_held ? 0 : bytes.find(remote::kSTX);
  if (start == std::string_view::npos) {
    // No frame at all: junk.
    if (junk_said_) return std::nullopt;
    junk_said_ = true;
    Hold(bytes);
    return Waiting();
  }
  Hold(bytes);
  const bool ends_frame = bytes.find(remote::kETX, frame_held ? 0 : start + 1) != std::string_view::npos;
  if (!ends_frame) return std::nullopt;
  return Waiting();
}

std::optional<std::string> ReceivedLog::Waiting() {
  if (held_count_ == 0) return std::nullopt;
  std::string shown = Shown();
  held_.clear();
  held_count_ = 0;
  return shown;
}

void ReceivedLog::Hold(std::string_view bytes) {
  const std::size_t room = kShownBytes - held_.size();
  held_.append(bytes.substr(0, std::min(room, bytes.size())));
  held_count_ += bytes.size();
}

std::string ReceivedLog::Shown() const {
  if (held_count_ <= kShownBytes) return held_;
  return held_ + "... (" + std::to_string(held_count_) + " bytes)";
}

}  // namespace kvo::server
