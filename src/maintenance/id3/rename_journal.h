#pragma once

// The tag check's renames of music files, in the run's tag journal
// (TrailerJournalPath) beside the tag rewrites: each rename is added to the
// journal before it is made, and the rows that follow the files reach the
// database only when the phase's transaction commits (one for many files,
// instead of one a file). A run killed in between leaves files under names
// its database does not know of: the next run, before anything else, gives
// them their names back (FinishTrailerJournal, with PutBackRenames), and
// makes the renames again. Once a commit has the rows, the journal is
// emptied; it is removed when the phase is done. Without a journal (it
// cannot be written) the caller commits after each rename. Single-threaded.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_descriptor.h"

namespace kvo::maintenance {

class Logger;

struct JournaledRename {
  std::string from;
  std::string to;
  std::uint64_t device = 0;  // the file renamed
  std::uint64_t inode = 0;
};

// The record of a rename, and the rename of a record that begins `in` (its
// mark) and is whole; `in` is then past it. Nothing when `in` begins no
// whole rename record.
inline constexpr std::string_view kRenameMark = "KVOREN01";
std::string EncodeRename(const JournaledRename& rename);
bool DecodeRename(std::string_view& in, JournaledRename& rename);

class RenameJournal {
 public:
  // `path`: the journal's file (made when the first rename is added).
  RenameJournal(Logger& log, std::filesystem::path path) : log_(log), path_(std::move(path)) {}
  // Removes the journal once it holds no rename the database lacks; one that
  // does stays for the next run. Never throws.
  ~RenameJournal();
  RenameJournal(const RenameJournal&) = delete;
  RenameJournal& operator=(const RenameJournal&) = delete;

  // Adds a rename about to be made; false when the journal cannot take it
  // (noted once): the caller then commits as soon as it is made.
  bool Add(const JournaledRename& rename);
  // Every rename added so far is in the database now.
  void Committed() noexcept;

 private:
  Logger& log_;
  std::filesystem::path path_;
  FileDescriptor fd_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};

// Gives back their names to the files of `renames` (a journal's, in the
// order they were made) that still carry the new one: the very file
// journaled, inside one of `library_folders`, its old name free. One note
// says how many. Never throws (but RunStopped); failures are logged.
void PutBackRenames(Logger& log, const std::vector<JournaledRename>& renames,
                    const std::vector<std::filesystem::path>& library_folders);

}  // namespace kvo::maintenance
