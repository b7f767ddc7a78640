#pragma once

// Items of a list (by index) chained by a hash of their key: each chain holds
// the items of one hash in the order they were added. The table is one block
// of slots probed in turn, so that a look-up seldom leaves it; a key's items
// are then told apart by the caller, which compares the keys themselves.

#include <cstddef>
#include <vector>

namespace kvo::maintenance {

class HashChains {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void Reserve(std::size_t items) {
    next_.reserve(items);
    if (items * 2 > slots_.size()) Grow(items * 2);
  }

  // Appends item `index` (one more than the last added) to the chain of
  // `hash`; true when it starts the chain.
  bool Add(std::size_t hash, std::size_t index) {
    next_.push_back(kNone);
    if ((chains_ + 1) * 2 > slots_.size()) Grow(slots_.size() * 2);
    Slot& slot = slots_[SlotOf(hash)];
    if (slot.first == kNone) {
      slot = {hash, index, index};
      ++chains_;
      return true;
    }
    next_[slot.last] = index;
    slot.last = index;
    return false;
  }

  // The first item of the chain of `hash`, or kNone.
  std::size_t First(std::size_t hash) const {
    return slots_.empty() ? kNone : slots_[SlotOf(hash)].first;
  }
  // The item after `index` in its chain, or kNone.
  std::size_t Next(std::size_t index) const { return next_[index]; }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t first = kNone;  // kNone: an empty slot
    std::size_t last = kNone;
  };

  // Where the slot of `hash` is, or the empty one where it would go.
  std::size_t SlotOf(std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = (hash ^ (hash >> 29)) & mask;; at = (at + 1) & mask) {
      if (slots_[at].first == kNone || slots_[at].hash == hash) return at;
    }
  }

  void Grow(std::size_t wanted) {
    std::size_t size = 16;
    while (size < wanted) size *= 2;
    std::vector<Slot> old(size);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.first != kNone) slots_[SlotOf(slot.hash)] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half used
  std::size_t chains_ = 0;
  std::vector<std::size_t> next_;  // by item
};

}  // namespace kvo::maintenance
