#include "common/fast_string.h"

#include "common/vb.h"

namespace kvo {

void FastString::Add(Variant item) {
  if (position_ > buffer_.size() - 1) buffer_.resize(buffer_.size() + kStep);
  buffer_[position_] = std::move(item);
  ++position_;
}

std::string FastString::Value() const {
  std::size_t length = 0;
  for (std::size_t i = 1; i < position_; ++i) {
    if (buffer_[i].IsString()) length += buffer_[i].AsString().size();
  }
  std::string text;
  text.reserve(length);
  for (std::size_t i = 1; i < position_; ++i) {
    if (buffer_[i].IsString()) {
      text += buffer_[i].AsString();
    } else {
      text += ToText(buffer_[i]);
    }
  }
  return text;
}

void FastString::Reset() {
  if (buffer_.size() == kStep + 1) {
    // The first step's entries are kept; only the written ones are emptied.
    for (std::size_t i = 1; i < position_; ++i) buffer_[i] = Variant();
  } else {
    buffer_.assign(kStep + 1, Variant());
  }
  position_ = 1;
}

}  // namespace kvo
