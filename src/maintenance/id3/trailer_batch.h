#pragma once

// Tag rewrites with no sync of each file: each file's 128-byte trailer is
// rewritten in place, and what was written is made durable by one sync of
// each file system written to, at the end (Finish). So that a run killed (or
// a computer that loses its power) meanwhile leaves no tag half written, the
// rewrites are queued in batches, and each batch is added to a journal (each
// file's path, size, device, inode, modification time, old and new trailer)
// and synced before its trailers are written; the next run finishes the
// journal's writes before it does anything else (FinishTrailerJournal). A
// file is written only while it is the file its old trailer was read from,
// as it was then (its device, inode, size and modification time): one
// changed or replaced since is left alone (logged). Without a journal (it
// cannot be written) each file is synced on its own, as a single tag write
// is. Single-threaded.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/file_descriptor.h"
#include "maintenance/id3/id3_tag.h"

namespace kvo::maintenance {

class Logger;
class TrailerFileSystems;

struct TrailerWrite {
  std::string path;
  std::uint64_t size = 0;   // the file's size when its old trailer was read
  FileIdentity file;        // the file it was read from
  std::string old_trailer;  // the 128 bytes read
  std::string new_trailer;  // the 128 bytes to write
  FileDescriptor fd{};      // the file, open for writing since its tag was read; none: opened by its path
};

class TrailerBatch {
 public:
  static constexpr std::size_t kWritesPerBatch = 512;
  // A batch is written sooner once its rewrites hold this many files open
  // (a quarter of what the process may open, up to kWritesPerBatch).
  static std::size_t OpenFilesPerBatch() noexcept;
  static constexpr std::chrono::milliseconds kLongestWait{1000};

  // `journal`: the journal's file. Failures are logged ("WriteID3
  // Management" with the error's text); the file keeps its old tag.
  TrailerBatch(Logger& log, std::filesystem::path journal);
  // Finishes, as Finish, whatever it throws: a failure is logged as Finish
  // logs its own (where the log lets it), and a journal that could not be
  // finished stays for the next run.
  ~TrailerBatch();
  TrailerBatch(const TrailerBatch&) = delete;
  TrailerBatch& operator=(const TrailerBatch&) = delete;

  // Queues one rewrite; the batch is written once it is full (of rewrites,
  // or of files held open) or old enough.
  void Add(TrailerWrite write);
  // Writes the queued rewrites now: journal, then trailers (synced by Finish).
  void Flush();
  // Writes the queued rewrites (journal, then trailers), syncs every file
  // system written to and removes the journal.
  void Finish();

  // The trailers written so far.
  int Written() const noexcept { return written_; }

 private:
  // Adds the batch to the journal and syncs it; false when it cannot.
  bool Journal();
  void WriteEach(bool journaled);
  // Logs a tag that could not be written, or the written tags that could not be synced.
  void Report(const std::exception& error);

  Logger& log_;
  std::filesystem::path journal_path_;
  FileDescriptor journal_;
  off_t journal_size_ = 0;
  bool journal_failed_ = false;
  std::vector<TrailerWrite> queued_;
  std::size_t queued_open_ = 0;  // the queued rewrites that hold their file open
  std::size_t open_limit_;
  std::unique_ptr<TrailerFileSystems> written_to_;  // to sync at the end
  std::chrono::steady_clock::time_point first_queued_;
  int written_ = 0;
};

// The journal of a host folder's tag rewrites: Data/kvoMusic/kvoMusicManagement.tags-journal.
std::filesystem::path TrailerJournalPath(const std::filesystem::path& home);

// Finishes the rewrites a run left in its journal (it ended before its
// rewrites were synced) and removes the journal, with one note when a tag was
// left unfinished; the batch the run was adding to the journal when it ended
// had not begun its writes and is passed over. Only a regular file inside one
// of `library_folders`, reached from it without following a link, that is
// still the file journaled (its device, inode, size and modification time)
// is written. Each file passed over gets a note saying why: gone (deleted or
// moved), another file in its place, changed since, outside the library or
// reached through a link; a file that holds its new tag already needs none.
// Failures are logged ("WriteID3 Management"). Returns the tags written.
int FinishTrailerJournal(Logger& log, const std::filesystem::path& journal,
                         const std::vector<std::filesystem::path>& library_folders);

}  // namespace kvo::maintenance
