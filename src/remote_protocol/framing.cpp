#include "remote_protocol/framing.h"

namespace kvo::remote {
namespace {

// Room an emptied receiver keeps for the next frames.
constexpr std::size_t kKeptRoom = 64 * 1024;

}  // namespace

std::string Frame(std::string_view payload) {
  std::string frame;
  frame.reserve(payload.size() + 2);
  frame += kSTX;
  frame += payload;
  frame += kETX;
  return frame;
}

void FrameReceiver::Append(std::string_view bytes) {
  if (Buffered() == 0) {
    // Nothing held: everything before the first STX belongs to no frame.
    const std::size_t stx = bytes.find(kSTX);
    if (stx == std::string_view::npos) return;
    bytes.remove_prefix(stx);
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<std::string> FrameReceiver::Next() {
  std::string payload;
  if (!Next(payload)) return std::nullopt;
  return payload;
}

bool FrameReceiver::Next(std::string& payload) {
  if (Buffered() == 0) return false;
  // buffer_[start_] is an STX; look for the first ETX after it.
  const std::size_t from = start_ + 1 + scanned_;
  const std::size_t etx = buffer_.find(kETX, from);
  if (etx == std::string::npos) {
    scanned_ = buffer_.size() - start_ - 1;
    if (Buffered() > limit_) {
      overflowed_ = true;
      buffer_.clear();
      buffer_.shrink_to_fit();
      start_ = 0;
      scanned_ = 0;
    } else {
      Compact();
    }
    return false;
  }
  payload.assign(buffer_, start_ + 1, etx - start_ - 1);
  start_ = etx + 1;
  scanned_ = 0;
  DropJunk();
  return true;
}

void FrameReceiver::DropJunk() {
  const std::size_t stx = buffer_.find(kSTX, start_);
  if (stx == std::string::npos) {
    // Nothing held: the room of a large frame is let go, an idle
    // receiver keeps a small one.
    if (buffer_.capacity() > kKeptRoom) {
      std::string().swap(buffer_);
    } else {
      buffer_.clear();
    }
    start_ = 0;
  } else {
    start_ = stx;
  }
}

void FrameReceiver::Compact() {
  if (start_ == 0) return;
  buffer_.erase(0, start_);
  start_ = 0;
}

}  // namespace kvo::remote
