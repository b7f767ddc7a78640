#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/variant.h"

namespace kvo {

// Append-only text builder: pieces are stored unchanged as separate entries and
// joined only by Value(). Entry 0 is never written; the buffer grows by a fixed
// step of 100 entries, not by doubling, and only the entries written are
// made. Each step's entries are a block of their own, so growing never moves
// the entries already stored: a text of n pieces costs time in proportion to
// n. Not thread-safe; one builder per text.
class FastString {
 public:
  static constexpr std::size_t kStep = 100;

  FastString() { Reset(); }

  // Stores one piece; numbers and Booleans are turned into text when joined.
  void Add(Variant item);

  // All entries joined in order, without separator. Does not change the builder.
  std::string Value() const;

  // Back to the initial state: position 1, 101 empty entries.
  void Reset();

  // Number of entries the buffer holds (its highest index + 1).
  std::size_t Capacity() const noexcept { return 1 + kStep * blocks_.size(); }

 private:
  // Entries 1 onwards, kStep to a block; each block's capacity is kStep, and
  // only the last one is not full. (Entry 0, never written, is not kept.)
  std::vector<std::vector<Variant>> blocks_;
};

}  // namespace kvo
