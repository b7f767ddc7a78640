#include "common/fast_string.h"

#include "common/vb.h"

namespace kvo {

void FastString::Add(Variant item) {
  if (buffer_.size() == buffer_.capacity()) buffer_.reserve(buffer_.capacity() + kStep);
  buffer_.push_back(std::move(item));
}

std::string FastString::Value() const {
  std::size_t length = 0;
  for (std::size_t i = 1; i < buffer_.size(); ++i) {
    if (buffer_[i].IsString()) length += buffer_[i].AsString().size();
  }
  std::string text;
  text.reserve(length);
  for (std::size_t i = 1; i < buffer_.size(); ++i) {
    if (buffer_[i].IsString()) {
      text += buffer_[i].AsString();
    } else {
      text += ToText(buffer_[i]);
    }
  }
  return text;
}

void FastString::Reset() {
  if (buffer_.capacity() == kStep + 1) {
    // The first step's entries are kept; only the written ones go.
    buffer_.resize(1);
  } else {
    std::vector<Variant> first_step;
    first_step.reserve(kStep + 1);
    first_step.emplace_back();
    buffer_.swap(first_step);
  }
}

}  // namespace kvo
