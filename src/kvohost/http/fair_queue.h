#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace kvo::host {

// Items queued by owner (a client's address) and taken owner by owner in
// turn, so that an owner who queued many does not hold back one who queued
// few. Each owner's items keep their order. No locking of its own.
template <typename Item>
class FairQueue {
 public:
  bool Empty() const noexcept { return turns_.empty(); }
  std::size_t Size() const noexcept { return size_; }

  void Push(const std::string& owner, Item item) {
    auto [queue, added] = queues_.try_emplace(owner);
    queue->second.push_back(std::move(item));
    ++size_;
    if (added) turns_.push_back(queue);
  }

  // The first item of the owner whose turn it is; the owner, when it has
  // more, waits behind the others. Not on an empty queue.
  Item Pop() {
    const auto queue = turns_.front();
    turns_.pop_front();
    Item item = std::move(queue->second.front());
    queue->second.pop_front();
    --size_;
    if (queue->second.empty()) {
      queues_.erase(queue);
    } else {
      turns_.push_back(queue);
    }
    return item;
  }

  void Clear() {
    turns_.clear();
    queues_.clear();
    size_ = 0;
  }

 private:
  using Queues = std::map<std::string, std::deque<Item>>;
  Queues queues_;                                // owners with items
  std::deque<typename Queues::iterator> turns_;  // each owner of queues_ once
  std::size_t size_ = 0;                         // items in all
};

}  // namespace kvo::host
