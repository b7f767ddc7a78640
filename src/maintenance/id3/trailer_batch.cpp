#include "maintenance/id3/trailer_batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/file_descriptor.h"
#include "common/trap.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/id3/journal_bytes.h"
#include "maintenance/id3/rename_journal.h"
#include "maintenance/window/logger.h"
#include "platform/host/plugin_data_folder.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;

// One open descriptor on each file system written to, for its sync.
class TrailerFileSystems {
 public:
  // Keeps `fd`, a file on `device`, when that file system has none yet (it is closed otherwise).
  void Keep(std::uint64_t device, FileDescriptor fd) { fds_.try_emplace(device, std::move(fd)); }
  // Syncs each file system; the failure of one, or nothing.
  std::optional<std::system_error> SyncAll() {
    for (const auto& [device, fd] : fds_) {
      if (::syncfs(fd.Get()) != 0) return SystemFailure("cannot sync the written tags");
    }
    return std::nullopt;
  }

 private:
  std::map<std::uint64_t, FileDescriptor> fds_;
};

namespace {

// The journal: one record a batch, each this mark, the number of rewrites,
// each rewrite (the length of its path, its path, the file's size, device,
// inode and modification time, the old and the new trailer), and a check sum
// of the record before it. Numbers are 8 bytes (a path length 4), as this
// computer stores them: only a run on the same computer reads it.
constexpr std::string_view kMark = "KVOTAGJ2";

using journal::CheckSum;
using journal::Put;
using journal::Take;
using journal::TakeBytes;

std::string Encode(const std::vector<TrailerWrite>& writes) {
  std::string out(kMark);
  Put(out, static_cast<std::uint64_t>(writes.size()));
  for (const TrailerWrite& write : writes) {
    Put(out, static_cast<std::uint32_t>(write.path.size()));
    out += write.path;
    Put(out, write.size);
    Put(out, write.file.device);
    Put(out, write.file.inode);
    Put(out, write.file.modified_ns);
    out += write.old_trailer;
    out += write.new_trailer;
  }
  Put(out, CheckSum(out));
  return out;
}

// What the journal's whole records hold: rewrites of trailers, and renames
// (rename_journal.h), each in the order written; a record written only in
// part (the run ended while adding it) ends them.
struct JournalRecords {
  std::vector<TrailerWrite> writes;
  std::vector<JournaledRename> renames;
};

// A record of rewrites at the start of `in`, whole: its rewrites, `in` past it.
bool DecodeWrites(std::string_view& in, std::vector<TrailerWrite>& writes) {
  std::string_view record = in.substr(kMark.size());
  std::uint64_t count = 0;
  std::vector<TrailerWrite> batch;
  if (!Take(record, count)) return false;
  for (std::uint64_t n = 0; n < count; ++n) {
    TrailerWrite write;
    std::uint32_t length = 0;
    if (!Take(record, length) || !TakeBytes(record, length, write.path) || !Take(record, write.size) ||
        !Take(record, write.file.device) || !Take(record, write.file.inode) ||
        !Take(record, write.file.modified_ns) || !TakeBytes(record, kTrailerSize, write.old_trailer) ||
        !TakeBytes(record, kTrailerSize, write.new_trailer)) {
      return false;
    }
    batch.push_back(std::move(write));
  }
  if (!journal::TakeEnd(in, record)) return false;
  writes.insert(writes.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  in = record;
  return true;
}

JournalRecords Decode(std::string_view in) {
  JournalRecords records;
  for (;;) {
    if (in.starts_with(kMark)) {
      if (!DecodeWrites(in, records.writes)) break;
    } else if (JournaledRename rename; DecodeRename(in, rename)) {
      records.renames.push_back(std::move(rename));
    } else {
      break;
    }
  }
  return records;
}

// How a rewrite's trailer is written: over the old one of the file recorded,
// of the size recorded.
TrailerPlace PlaceOf(const TrailerWrite& write, bool sync_alone) {
  return {.old_trailer = write.old_trailer, .size = write.size, .sync = sync_alone, .file = write.file};
}

// Writes the trailer over the old one of the file recorded, through its
// descriptor when it holds one; the descriptor goes to `systems` unless the
// file is synced alone. Throws std::runtime_error.
void WriteTrailerAt(TrailerWrite& write, bool sync_alone, TrailerFileSystems& systems) {
  const TrailerPlace place = PlaceOf(write, sync_alone);
  FileDescriptor fd = write.fd.IsOpen() ? WriteFileTrailer(std::move(write.fd), write.path, write.new_trailer, place)
                                        : WriteFileTrailer(write.path, write.new_trailer, place);
  if (!sync_alone) systems.Keep(write.file.device, std::move(fd));
}

// The file of a journaled rewrite, opened for reading and writing: a regular
// file inside one of the folders, reached from it without following a link
// (the folder itself as the settings name it). Not open, with `why` set, otherwise.
FileDescriptor OpenInsideFolders(const fs::path& path, const std::vector<fs::path>& folders, std::string& why) {
  why = "it lies in no library folder";
  for (const fs::path& folder : folders) {
    const fs::path inside = path.lexically_relative(folder.lexically_normal());
    if (inside.empty() || inside == "." || *inside.begin() == "..") continue;
    std::vector<std::string> steps;
    for (const fs::path& step : inside) steps.push_back(step.string());
    if (std::any_of(steps.begin(), steps.end(), [](const std::string& step) { return step == ".." || step == "."; })) {
      continue;
    }
    why = "it is not a file reached without following a link";
    FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t n = 0; at.IsOpen() && n + 1 < steps.size(); ++n) {
      at = FileDescriptor(::openat(at.Get(), steps[n].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!at.IsOpen()) return {};
    // Looked at first without being opened: a link, a device or a pipe is not opened for writing.
    struct stat seen {};
    const FileDescriptor look(::openat(at.Get(), steps.back().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!look.IsOpen() || ::fstat(look.Get(), &seen) != 0 || !S_ISREG(seen.st_mode)) return {};
    FileDescriptor fd(::openat(at.Get(), steps.back().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &opened) != 0 || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino) {
      why = "it cannot be opened";
      return {};
    }
    return fd;
  }
  return {};
}

}  // namespace

std::size_t TrailerBatch::OpenFilesPerBatch() noexcept {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kWritesPerBatch;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 1, kWritesPerBatch);
}

TrailerBatch::TrailerBatch(Logger& log, fs::path journal)
    : log_(log),
      journal_path_(std::move(journal)),
      open_limit_(OpenFilesPerBatch()),
      written_to_(std::make_unique<TrailerFileSystems>()) {}

TrailerBatch::~TrailerBatch() {
  try {
    Finish();
  } catch (const RunStopped&) {
    // Logged; the run is stopping.
  } catch (const std::exception& error) {
    // The journal, if any, stays for the next run; the failure is told as
    // Finish tells its own, unless the log itself fails.
    RunTrapped([&] { Report(error); }, [](const std::exception&) noexcept {});
  }
}

void TrailerBatch::Add(TrailerWrite write) {
  if (queued_.empty()) first_queued_ = std::chrono::steady_clock::now();
  if (write.fd.IsOpen()) ++queued_open_;
  queued_.push_back(std::move(write));
  if (queued_.size() >= kWritesPerBatch || queued_open_ >= open_limit_ ||
      std::chrono::steady_clock::now() - first_queued_ >= kLongestWait) {
    Flush();
  }
}

void TrailerBatch::Flush() {
  if (queued_.empty()) return;
  WriteEach(Journal());
  queued_.clear();
  queued_open_ = 0;
}

void TrailerBatch::Finish() {
  Flush();
  if (!journal_.IsOpen()) return;
  if (const std::optional<std::system_error> error = written_to_->SyncAll()) {
    // The journal stays: the next run writes its tags again.
    Report(*error);
  } else {
    std::error_code ignored;
    fs::remove(journal_path_, ignored);
  }
  journal_ = FileDescriptor();
  written_to_ = std::make_unique<TrailerFileSystems>();
}

void TrailerBatch::Report(const std::exception& error) {
  log_.LogFailure("WriteID3 Management" + std::string(error.what()), 60, error);
}

bool TrailerBatch::Journal() {
  if (journal_failed_) return false;
  const std::string bytes = Encode(queued_);
  std::string error;
  if (!journal_.IsOpen()) {
    std::error_code ignored;
    fs::create_directories(journal_path_.parent_path(), ignored);
    journal_ = FileDescriptor(::open(journal_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    journal_size_ = 0;
    if (!journal_.IsOpen()) {
      error = SystemErrorText("cannot make " + journal_path_.string());
    } else {
      // The journal's name, durable before any tag relies on it.
      const FileDescriptor folder(::open(journal_path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (folder.IsOpen()) (void)::fsync(folder.Get());
    }
  }
  if (error.empty() &&
      (WriteAll(journal_.Get(), bytes, journal_size_) != bytes.size() || ::fdatasync(journal_.Get()) != 0)) {
    error = SystemErrorText("cannot write " + journal_path_.string());
  }
  if (error.empty()) {
    journal_size_ += static_cast<off_t>(bytes.size());
    return true;
  }
  // The batches journaled before stay so until the end; the rest are synced file by file.
  journal_failed_ = true;
  if (journal_.IsOpen() && journal_size_ > 0) (void)::ftruncate(journal_.Get(), journal_size_);
  log_.LogNote("kvoMusic", "ID3Write: " + error + "; each further tag is synced on its own");
  return false;
}

void TrailerBatch::WriteEach(bool journaled) {
  for (TrailerWrite& write : queued_) {
    try {
      WriteTrailerAt(write, !journaled, *written_to_);
      ++written_;
    } catch (const std::exception& error) {
      Report(error);
    }
  }
}

fs::path TrailerJournalPath(const fs::path& home) {
  return host::PluginDataFolder(home) / "kvoMusicManagement.tags-journal";
}

int FinishTrailerJournal(Logger& log, const fs::path& journal, const std::vector<fs::path>& library_folders) {
  std::error_code missing;
  if (!fs::is_regular_file(journal, missing)) return 0;
  ErrorTrap trap(log, "WriteID3 Management");
  trap.SetDescriptionInMessage(true);
  std::string bytes;
  trap.Line(10, [&] {
    std::ifstream in(journal, std::ios::binary);
    if (!in) throw SystemFailure("Cannot read " + journal.string());
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  int finished = 0;
  bool synced = true;
  {
    TrailerFileSystems systems;
    const JournalRecords records = Decode(bytes);
    // Renames the database did not keep are undone first: the files carry the names it knows.
    trap.Line(15, [&] { PutBackRenames(log, records.renames, library_folders); });
    for (const TrailerWrite& write : records.writes) {
      trap.Line(20, [&] {
        const auto pass_over = [&](std::string_view why) {
          log.LogNote("kvoMusic", "ID3Write: the tag journal names " + write.path + ", which is left as it is: " +
                                      std::string(why));
        };
        std::error_code gone;
        if (!fs::exists(fs::symlink_status(write.path, gone))) return pass_over("it is gone (deleted or moved)");
        std::string why;
        FileDescriptor fd = OpenInsideFolders(write.path, library_folders, why);
        if (!fd.IsOpen()) return pass_over(why);
        struct stat info {};
        std::string now(kTrailerSize, '\0');
        const off_t at = ::fstat(fd.Get(), &info) == 0 ? info.st_size - static_cast<off_t>(kTrailerSize) : -1;
        const bool read =
            at >= 0 && ::pread(fd.Get(), now.data(), kTrailerSize, at) == static_cast<ssize_t>(kTrailerSize);
        if (read && now == write.new_trailer) return;  // written whole before the run ended
        const FileIdentity identity = IdentityOf(info);
        if (identity.device != write.file.device || identity.inode != write.file.inode) {
          return pass_over("another file is in its place");
        }
        // The file changed since, or holds a byte of neither tag, keeps what it has.
        bool finish = read && static_cast<std::uint64_t>(info.st_size) == write.size && identity == write.file;
        for (std::size_t i = 0; finish && i < kTrailerSize; ++i) {
          finish = now[i] == write.old_trailer[i] || now[i] == write.new_trailer[i];
        }
        if (!finish) return pass_over("it was changed since its tag was read");
        systems.Keep(write.file.device,
                     WriteFileTrailer(std::move(fd), write.path, write.new_trailer, PlaceOf(write, false)));
        ++finished;
      });
    }
    trap.Line(30, [&] {
      const std::optional<std::system_error> error = systems.SyncAll();
      synced = !error;
      if (error) throw *error;
    });
  }
  if (!synced) return finished;  // tried again by the next run
  trap.Line(40, [&] { fs::remove(journal); });
  if (finished > 0) {
    log.LogNote("kvoMusic", "ID3Write: a run that ended while writing tags left " + std::to_string(finished) +
                                " of them unfinished; they are written now");
  }
  return finished;
}

}  // namespace kvo::maintenance
