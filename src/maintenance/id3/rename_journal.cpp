/*
 * Keeps a record on disk of each file rename not yet committed, so that a run cut short can be
 * undone. Add writes a record at offset size_ before the caller renames the file; Committed
 * empties the file once the records are no longer needed. PutBackRenames takes a list of such
 * records and reverses the renames that still hold on disk. fd_, size_ and failed_ carry the state
 * between calls.
 */
#include "maintenance/id3/rename_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "maintenance/id3/id3_tag.h"
#include "maintenance/id3/journal_bytes.h"
#include "maintenance/window/logger.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;

namespace {

// True when the path lies inside one of the folders, as its text says.
bool Inside(const fs::path& path, const std::vector<fs::path>& folders) {
  return std::any_of(folders.begin(), folders.end(), [&](const fs::path& folder) {
    // Compares text only, with no look at the disk: for folder /music, /music/a/b.mp3 gives
    // a/b.mp3 and passes, while /musicals/b.mp3 gives ../musicals/b.mp3 and fails.
    const fs::path inside = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !inside.empty() && inside != "." && *inside.begin() != "..";
  });
}

}  // namespace

std::string EncodeRename(const JournaledRename& rename) {
  std::string out(kRenameMark);
  journal::PutText(out, rename.from);
  journal::PutText(out, rename.to);
  journal::Put(out, rename.device);
  journal::Put(out, rename.inode);
  journal::EndRecord(out, 0);
  return out;
}

// Moves `in` past the record only on success; on false `in` stands where it was, but `rename` may
// be partly filled.
bool DecodeRename(std::string_view& in, JournaledRename& rename) {
  if (!in.starts_with(kRenameMark)) return false;
  std::string_view rest = in.substr(kRenameMark.size());
  if (!journal::TakeText(rest, rename.from) || !journal::TakeText(rest, rename.to) ||
      !journal::Take(rest, rename.device) || !journal::Take(rest, rename.inode) || !journal::TakeEnd(in, rest)) {
    return false;
  }
  in = rest;
  return true;
}

RenameJournal::~RenameJournal() {
  // A file that still holds records stays on disk for a later run to read.
  if (!fd_.IsOpen() || size_ > 0) return;
  fd_ = FileDescriptor();
  std::error_code ignored;
  fs::remove(path_, ignored);
}

bool RenameJournal::Add(const JournaledRename& rename) {
  // One failure is final: each later call returns false without trying the disk.
  if (failed_) return false;
  if (!fd_.IsOpen()) {
    std::error_code ignored;
    fs::create_directories(path_.parent_path(), ignored);
    // O_TRUNC wipes what an earlier run left, so its records must be read before the first Add.
    fd_ = FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    size_ = 0;
  }
  const std::string bytes = EncodeRename(rename);
  // Written through before the rename is made: a run killed after it leaves the record whole.
  if (fd_.IsOpen() && WriteAll(fd_.Get(), bytes, static_cast<off_t>(size_)) == bytes.size()) {
    size_ += bytes.size();
    return true;
  }
  failed_ = true;
  log_.LogNote("kvoMusic", "Verify ID3: " + SystemErrorText("cannot write " + path_.string()) +
                               "; each file renamed has its row written at once");
  // Cuts off a half-written record, so the file ends with the last whole one.
  if (fd_.IsOpen() && size_ > 0) (void)::ftruncate(fd_.Get(), static_cast<off_t>(size_));
  return false;
}

void RenameJournal::Committed() noexcept {
  if (!fd_.IsOpen() || size_ == 0) return;
  // When the cut fails size_ stays, and the next record goes after the old ones.
  if (::ftruncate(fd_.Get(), 0) == 0) size_ = 0;
}

// After A to B and then C to A, the undo moves A to C first, which frees A for B.
void PutBackRenames(Logger& log, const std::vector<JournaledRename>& renames,
                    const std::vector<fs::path>& library_folders) {
  int put_back = 0;
  // The last made first: a name one rename freed for another comes back in turn.
  for (auto rename = renames.rbegin(); rename != renames.rend(); ++rename) {
    if (!Inside(rename->from, library_folders) || !Inside(rename->to, library_folders)) continue;
    struct stat now {};
    if (::lstat(rename->to.c_str(), &now) != 0 || static_cast<std::uint64_t>(now.st_dev) != rename->device ||
        static_cast<std::uint64_t>(now.st_ino) != rename->inode) {
      continue;  // not made, or changed since
    }
    // RENAME_NOREPLACE keeps a file that has since taken the old name; that case is passed over
    // without a log entry.
    if (::renameat2(AT_FDCWD, rename->to.c_str(), AT_FDCWD, rename->from.c_str(), RENAME_NOREPLACE) == 0) {
      ++put_back;
    } else if (errno != EEXIST) {
      log.LogMessage("kvoMusic", "Verify ID3: " + SystemErrorText("cannot give " + rename->to + " its name back"));
    }
  }
  if (put_back > 0) {
    log.LogNote("kvoMusic", "Verify ID3: a run that ended before its database kept them left " +
                                std::to_string(put_back) +
                                " music files renamed; they have their names back, and this run renames them again");
  }
}

}  // namespace kvo::maintenance
