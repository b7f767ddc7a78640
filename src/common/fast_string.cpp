#include "common/fast_string.h"

#include "common/vb.h"

namespace kvo {

void FastString::Add(Variant item) {
  if (position_ > buffer_.size() - 1) buffer_.resize(buffer_.size() + kStep);
  buffer_[position_] = std::move(item);
  ++position_;
}

std::string FastString::Value() const {
  std::string text;
  for (std::size_t i = 1; i < position_; ++i) text += ToText(buffer_[i]);
  return text;
}

void FastString::Reset() {
  buffer_.assign(kStep + 1, Variant());
  position_ = 1;
}

}  // namespace kvo
