/*
 * Collects pieces in fixed-size blocks and turns them into one string only on request. Adding
 * relies on there being a last block, which resetting guarantees and the constructor sets up.
 */
#include "common/fast_string.h"

#include "common/vb.h"

namespace kvo {

void FastString::Add(Variant item) {
  if (blocks_.back().size() == kStep) {
    blocks_.emplace_back();
    blocks_.back().reserve(kStep);
  }
  blocks_.back().push_back(std::move(item));
}

std::string FastString::Value() const {
  // Counts only the pieces that are already strings, so converted ones may still make the text
  // grow.
  std::size_t length = 0;
  for (const std::vector<Variant>& block : blocks_) {
    for (const Variant& entry : block) {
      if (entry.IsString()) length += entry.AsString().size();
    }
  }
  std::string text;
  text.reserve(length);
  for (const std::vector<Variant>& block : blocks_) {
    for (const Variant& entry : block) {
      if (entry.IsString()) {
        text += entry.AsString();
      } else {
        text += ToText(entry);
      }
    }
  }
  return text;
}

void FastString::Reset() {
  // The first step's block is kept, emptied; the others go.
  if (blocks_.empty()) {
    blocks_.emplace_back();
    blocks_.back().reserve(kStep);
  }
  blocks_.resize(1);
  blocks_.front().clear();
}

}  // namespace kvo
