#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kvo {

class FolderWatchSet;

// What in one folder may have changed since the last ask (an entry created,
// renamed or removed, a file written or its attributes changed), from the
// kernel's change notifications (inotify): asking costs one non-blocking
// read and no look at the folder, or, for a watch of a set within one of
// the set's looks, no system call at all (FolderWatchSet). A watch is one
// watch descriptor of an inotify instance: its set's one instance, shared by
// all the set's watches, or one of its own for a lone watch. A folder that
// cannot be watched, a watch the kernel ends (the folder removed or moved)
// and lost notifications count as a change of everything. One owner thread
// (a set's watches: the set's).
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder) : FolderWatch(folder, nullptr) {}
  // One of `set`'s watches (a lone one without), made on the set's thread;
  // the set may end before it.
  FolderWatch(const std::filesystem::path& folder, FolderWatchSet* set);
  // A watch of one file itself, not of its folder's entries: it tells a
  // change of the file wherever it was written (through another hard link,
  // or under a file mounted over it, as a container's /etc/hosts is), as a
  // change of everything. It ends when the file is removed or replaced.
  static FolderWatch OfFile(const std::filesystem::path& file, FolderWatchSet* set);
  // Watches nothing: every ask tells a change of everything.
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(FolderWatch&&) noexcept = default;
  FolderWatch& operator=(FolderWatch&& other) noexcept;

  struct Changes {
    bool everything = false;
    std::vector<std::string> names;  // the entries changed, as the folder names them
    bool Any() const noexcept { return everything || !names.empty(); }
  };

  // What changed since the last call; everything once not watching.
  Changes Take();
  // False when the folder could not be watched or its watch ended.
  bool Watching() const noexcept { return set_ != nullptr; }
  // The descriptor that is readable while news waits for Take (of any watch
  // of the set): for a loop that waits for it on a copy of its own; -1 when
  // not watching.
  int Descriptor() const noexcept;

 private:
  friend class FolderWatchSet;
  struct SetState;
  // Ends the watch (its end told, or the watch dropped).
  void Leave() noexcept;
  FolderWatch(const std::filesystem::path& path, FolderWatchSet* set, std::uint32_t mask);

  std::shared_ptr<SetState> set_;  // null: no watch (never made, or ended)
  std::uint64_t id_ = 0;           // within the set
};

// Folder watches of one thread asked about together, as watch descriptors
// of one inotify instance: a Look reads the kernel's news once (one read,
// without waiting) for all of them, and until it ends each of them is told
// only what that read (a change made meanwhile is told by the next look, or
// once LookAgain reads again); outside a look, each ask reads, as for a lone
// watch, and keeps what the others are told for their asks. The host loop opens a
// look for each message sent to it from another thread (SentMessageQueue),
// so that a change made before a message was sent is seen while it runs,
// and looks again after each wait within one. One thread.
class FolderWatchSet {
 public:
  FolderWatchSet();

  // Within a look, asks the kernel again: a change made until now is told.
  // Outside one, does nothing (every ask reads).
  void LookAgain();

  class Look {
   public:
    explicit Look(FolderWatchSet& set);
    ~Look();
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;

   private:
    std::shared_ptr<FolderWatch::SetState> state_;
  };

 private:
  friend class FolderWatch;
  std::shared_ptr<FolderWatch::SetState> state_;  // shared with the watches, which may outlive the set
};

}  // namespace kvo
