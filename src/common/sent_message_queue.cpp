#include "common/sent_message_queue.h"

#include <exception>
#include <optional>
#include <stdexcept>

namespace kvo {

struct SentMessageQueue::Pending {
  Message message;
  // Set for a message whose sender does not wait.
  Failed failed;
  std::exception_ptr error;
  std::uint64_t number = 0;  // of the queue's messages, from 1
  bool done = false;         // guarded by the queue's mutex
  // Wakes only this message's sender; the owner waits on `changed_`.
  std::condition_variable finished;
};

SentMessageQueue::SentMessageQueue() : owner_(std::this_thread::get_id()) {}

SentMessageQueue::~SentMessageQueue() { Close(); }

void SentMessageQueue::BindToCurrentThread() {
  std::lock_guard lock(mutex_);
  owner_ = std::this_thread::get_id();
}

bool SentMessageQueue::IsOwnerThread() const {
  std::lock_guard lock(mutex_);
  return owner_ == std::this_thread::get_id();
}

void SentMessageQueue::SetWakeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  wake_hook_ = std::move(hook);
}

void SentMessageQueue::Send(Message message) {
  if (IsOwnerThread()) {
    message();
    return;
  }
  auto pending = std::make_shared<Pending>();
  pending->message = std::move(message);
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (closed_) throw std::runtime_error("the host thread no longer accepts calls");
    pending->number = ++sent_;
    queue_.push_back(pending);
    wake = wake_hook_;
  }
  changed_.notify_all();
  if (wake) wake();

  std::unique_lock lock(mutex_);
  pending->finished.wait(lock, [&] { return pending->done; });
  if (pending->error) std::rethrow_exception(pending->error);
}

void SentMessageQueue::SendWithoutWaiting(Message message, Failed failed) {
  auto pending = std::make_shared<Pending>();
  pending->message = std::move(message);
  pending->failed = std::move(failed);
  std::function<void()> wake;
  {
    std::unique_lock lock(mutex_);
    if (closed_) {
      lock.unlock();
      pending->failed(std::make_exception_ptr(std::runtime_error("the host thread no longer accepts calls")));
      return;
    }
    // A queue that held messages already has a Drain on its way, and a
    // Drain at work takes this one before it ends.
    if (queue_.empty() && !draining_) wake = wake_hook_;
    pending->number = ++sent_;
    queue_.push_back(std::move(pending));
  }
  changed_.notify_all();
  if (wake) wake();
}

void SentMessageQueue::TellFailure(Pending& pending) {
  try {
    pending.failed(pending.error);
  } catch (...) {
    // The Drain ends here: senders wake the owner again for what is left.
    std::lock_guard lock(mutex_);
    draining_ = false;
    throw;
  }
}

std::size_t SentMessageQueue::Drain() {
  std::size_t count = 0;
  // The watches' news as of after the messages up to `looked_after` were sent.
  std::optional<FolderWatchSet::Look> look;
  std::uint64_t looked_after = 0;
  for (;;) {
    std::shared_ptr<Pending> next;
    std::uint64_t sent = 0;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        draining_ = false;
        return count;
      }
      draining_ = true;
      next = std::move(queue_.front());
      queue_.pop_front();
      sent = sent_;
    }
    if (watches_ != nullptr && (!look || next->number > looked_after)) {
      look.reset();
      look.emplace(*watches_);
      looked_after = sent;
    }
    try {
      next->message();
    } catch (...) {
      next->error = std::current_exception();
    }
    if (next->failed) {
      if (next->error) TellFailure(*next);
      ++count;
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      next->done = true;
    }
    // After the unlock, so that the sender does not wake into a held lock;
    // `next` keeps the condition alive.
    next->finished.notify_one();
    ++count;
  }
}

void SentMessageQueue::WaitUntil(Clock::time_point deadline, const std::function<bool()>& stop) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return !queue_.empty() || stop(); });
  }
  // A message that waits (for a program, a window) sees what changed meanwhile.
  if (watches_ != nullptr) watches_->LookAgain();
}

void SentMessageQueue::Notify() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void SentMessageQueue::Close() {
  std::deque<std::shared_ptr<Pending>> failed;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    failed.swap(queue_);
    for (auto& pending : failed) {
      pending->error = std::make_exception_ptr(std::runtime_error("the host thread stopped before the call ran"));
      pending->done = true;
      pending->finished.notify_one();
    }
  }
  changed_.notify_all();
  // Outside the lock: a sender that does not wait may send again from here.
  for (auto& pending : failed) {
    if (pending->failed) pending->failed(pending->error);
  }
}

}  // namespace kvo
