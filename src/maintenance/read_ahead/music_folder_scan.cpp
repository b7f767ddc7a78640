#include "maintenance/read_ahead/music_folder_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/cp1252.h"
#include "common/file_descriptor.h"
#include "common/log_text.h"
#include "common/text.h"
#include "maintenance/folders/folder_listing.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/id3/recording.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

namespace {

// True when a listing gives the name `a` before `b`: by name without letter
// case, then by name (as ListFileEntries sorts them), without copying either.
bool ListedBefore(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const char lower_a = LowerAscii(a[i]);
    const char lower_b = LowerAscii(b[i]);
    if (lower_a != lower_b) return static_cast<unsigned char>(lower_a) < static_cast<unsigned char>(lower_b);
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The listed file's size, dates, device and inode, as `stat` says.
void SetStat(ListedFile& file, const FileStat& stat) {
  file.size = stat.size;
  file.modified_ns = stat.modified_ns;
  file.device = stat.device;
  file.inode = stat.inode;
  file.born_ns = stat.born_ns;
}

}  // namespace

MusicFolderScan::Listing& MusicFolderScan::ListingOf(const std::string& folder, bool files) {
  auto& listings = files ? file_listings_ : folder_listings_;
  if (const auto found = listings.find(folder); found != listings.end()) return found->second;
  if (files) {
    if (std::optional<Listing> read = TakeReadAhead(folder)) return listings.emplace(folder, std::move(*read)).first->second;
  }
  return listings.emplace(folder, MakeListing(folder, files)).first->second;
}

MusicFolderScan::Listing MusicFolderScan::MakeListing(const std::string& folder, bool files) {
  const fs::path base(folder);
  const std::string prefix = (base / "").string();  // an entry's path is the prefix and its name
  Listing listing;
  for (ListedName& entry : files ? ListFileEntries(base) : ListSubfolderEntries(base)) {
    std::string text = prefix + entry.name;
    const bool storable = IsValidUtf8(text) && !HoldsControlCharacter(text);
    const bool mp3 = files && NameHasExtension(entry.name, ".mp3");
    listing.push_back({std::move(entry.name), std::move(text), entry.link, storable, mp3, std::nullopt});
  }
  return listing;
}

// The read ahead's work: its threads take the folders in order and mark each
// done; the scan's thread sleeps until the folder it asks for is.
struct MusicFolderScan::ReadAheadWork {
  ReadAheadWork(std::vector<std::string> asked_for, std::vector<std::string> wanted,
                const std::atomic<bool>& with_recordings)
      : asked(std::move(asked_for)),
        folders(std::move(wanted)),
        recordings(with_recordings),
        made(folders.size()),
        done(folders.size(), false) {
    for (std::size_t at = 0; at < folders.size(); ++at) slots.emplace(folders[at], at);
  }

  void Work() noexcept {
    for (std::size_t at = next++; at < folders.size(); at = next++) {
      try {
        Listing listing = MakeListing(folders[at], true);
        for (Entry& entry : listing) {
          if (!entry.mp3 || !entry.storable) continue;
          entry.facts = ReadFacts(entry.path, recordings ? &entry.recording : nullptr);
        }
        made[at] = std::move(listing);
      } catch (...) {
        // Left to the walk, which lists the folder itself and reports the failure.
      }
      {
        const std::lock_guard lock(mutex);
        done[at] = true;
      }
      folder_done.notify_one();
    }
  }

  // The folder's listing, once a thread has made it (or given up on it).
  std::optional<Listing> Take(std::size_t at) {
    std::unique_lock lock(mutex);
    folder_done.wait(lock, [&] { return done[at]; });
    return std::move(made[at]);
  }

  const std::vector<std::string> asked;                // the folders ReadAhead was given
  const std::vector<std::string> folders;              // those of them it reads
  const std::atomic<bool>& recordings;                 // each file's recording is read too (the scan's)
  std::unordered_map<std::string, std::size_t> slots;  // the folders not taken yet (the scan's thread only)
  std::vector<std::optional<Listing>> made;            // made[at] is the threads' until done[at]
  std::mutex mutex;
  std::condition_variable folder_done;  // the scan's thread waits on it (it alone)
  std::vector<bool> done;               // guarded by mutex
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> threads;  // last: joined before the rest goes
};

MusicFolderScan::MusicFolderScan() = default;

MusicFolderScan::~MusicFolderScan() { StopReadAhead(); }

void MusicFolderScan::ReadAhead(const std::vector<std::string>& folders) {
  if (read_ahead_ && read_ahead_->asked == folders) return;
  StopReadAhead();
  std::vector<std::string> wanted;
  for (const std::string& folder : folders) {
    if (file_listings_.find(folder) == file_listings_.end()) wanted.push_back(folder);
  }
  if (wanted.empty()) return;
  auto work = std::make_unique<ReadAheadWork>(folders, std::move(wanted), recordings_ahead_);
  // The reads wait on the file system far more than they compute: a few run at once.
  const std::size_t threads =
      std::min<std::size_t>({kReadAheadThreads, std::max<unsigned>(std::thread::hardware_concurrency(), 2) - 1,
                             work->folders.size()});
  for (std::size_t n = 0; n < threads; ++n) {
    try {
      work->threads.emplace_back([raw = work.get()] { raw->Work(); });
    } catch (const std::system_error&) {
      break;  // no more threads: the others share the work
    }
  }
  if (work->threads.empty()) work->Work();  // no thread at all: read here, now
  read_ahead_ = std::move(work);
}

void MusicFolderScan::ReadAheadAlbums(const std::string& library_path,
                                      const std::function<bool(std::string_view)>& excluded, bool keep_listings) {
  // The storable subfolders of a folder, none when it cannot be listed.
  const auto subfolders = [&](const std::string& folder) {
    std::vector<Entry> storable;
    try {
      const Listing made = keep_listings ? Listing() : MakeListing(folder, false);
      for (const Entry& entry : keep_listings ? ListingOf(folder, false) : made) {
        if (entry.storable) storable.push_back(entry);
      }
    } catch (const std::exception&) {
    }
    return storable;
  };
  std::vector<std::string> albums;
  for (const Entry& artist : subfolders(library_path)) {
    if (excluded(artist.name)) continue;
    for (Entry& album : subfolders(artist.path)) albums.push_back(std::move(album.path));
  }
  ReadAhead(albums);
}

std::optional<MusicFolderScan::Listing> MusicFolderScan::TakeReadAhead(const std::string& folder) {
  if (!read_ahead_) return std::nullopt;
  ReadAheadWork& work = *read_ahead_;
  const auto slot = work.slots.find(folder);
  if (slot == work.slots.end()) return std::nullopt;
  const std::size_t at = slot->second;
  work.slots.erase(slot);
  return work.Take(at);
}

void MusicFolderScan::StopReadAhead() noexcept {
  if (!read_ahead_) return;
  read_ahead_->next = read_ahead_->folders.size();  // the threads end after the folder they hold
  read_ahead_.reset();
}

bool MusicFolderScan::Storable(Logger* log, const Entry& entry) {
  if (entry.storable) return true;
  if (log == nullptr) return false;
  if (IsValidUtf8(entry.path)) {
    std::string shown;  // each control character as "\xNN"
    AppendLogEscaped(shown, entry.path);
    LogSkipped(*log, shown, "the name holds a control character");
  } else {
    LogSkipped(*log, DecodeText(entry.path), "the name is not valid UTF-8");
  }
  return false;
}

std::vector<ListedFolder> MusicFolderScan::Subfolders(Logger* log, const std::string& folder) {
  std::vector<ListedFolder> folders;
  for (const Entry& entry : ListingOf(folder, false)) {
    if (Storable(log, entry)) folders.push_back({entry.name, entry.path});
  }
  return folders;
}

std::vector<ListedFile> MusicFolderScan::Files(Logger* log, const std::string& folder, bool with_dates) {
  std::vector<ListedFile> files;
  Listing& listing = ListingOf(folder, true);
  recent_ = &listing;
  next_ = 0;
  for (Entry& entry : listing) {
    if (!entry.mp3 || !Storable(log, entry)) continue;
    ListedFile file{entry.name, entry.path};
    if (entry.link && changes_ > 0) {
      // What it leads to may have been renamed or deleted since it was read.
      entry.facts.reset();
      struct statx target {};
      if (::statx(AT_FDCWD, file.path.c_str(), 0, STATX_TYPE, &target) != 0 || !S_ISREG(target.stx_mode)) continue;
    }
    if (with_dates) {
      if (entry.facts && !entry.facts->error) {
        SetStat(file, *entry.facts);
      } else {
        struct statx info {};
        if (::statx(AT_FDCWD, file.path.c_str(), 0, kFileStatFields, &info) != 0 || !S_ISREG(info.stx_mode)) {
          continue;  // gone meanwhile
        }
        SetStat(file, StatOf(info));
      }
    }
    files.push_back(std::move(file));
  }
  return files;
}

std::vector<MusicFolderScan::EntryName> MusicFolderScan::AllSubfolders(const std::string& folder) {
  std::vector<EntryName> folders;
  for (const Entry& entry : ListingOf(folder, false)) folders.push_back({entry.name, entry.path});
  return folders;
}

std::vector<MusicFolderScan::EntryName> MusicFolderScan::AllFiles(const std::string& folder) {
  std::vector<EntryName> files;
  for (const Entry& entry : ListingOf(folder, true)) files.push_back({entry.name, entry.path});
  return files;
}

MusicFolderScan::Entry* MusicFolderScan::RecentEntry(std::string_view path) noexcept {
  if (recent_ == nullptr) return nullptr;
  Listing& listing = *recent_;
  for (std::size_t n = 0; n < listing.size(); ++n) {
    const std::size_t at = (next_ + n) % listing.size();
    if (listing[at].path == path) {
      next_ = at + 1;
      return &listing[at];
    }
  }
  return nullptr;
}

MusicFolderScan::FileFacts MusicFolderScan::ReadFacts(const std::string& path,
                                                      std::optional<std::uint64_t>* recording) {
  FileFacts facts;
  try {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) throw SystemFailure("Cannot read file " + path);
    FileTrailer read = ReadFileTrailer(fd.Get(), path);
    if (recording != nullptr) {
      try {
        *recording = ReadRecording(fd.Get(), read.size, path);
      } catch (const std::exception&) {
        *recording = 0;  // unread: known by no recording
      }
    }
    static_cast<FileStat&>(facts) = read;
    facts.trailer = std::move(read.trailer);
    if (facts.trailer) facts.text_before_genre = TagTextBeforeGenre(*facts.trailer);
  } catch (const std::exception&) {
    facts.error = std::current_exception();
  }
  return facts;
}

MusicFolderScan::Entry* MusicFolderScan::EntryOf(std::string_view path) noexcept {
  if (Entry* entry = RecentEntry(path)) return entry;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return nullptr;
  const auto listing = file_listings_.find(path.substr(0, slash));
  if (listing == file_listings_.end()) return nullptr;
  // In the listing's order: by name without letter case, then by name.
  const std::string_view name = path.substr(slash + 1);
  Listing& entries = listing->second;
  const auto at = std::lower_bound(entries.begin(), entries.end(), name,
                                   [](const Entry& entry, std::string_view key) { return ListedBefore(entry.name, key); });
  return at != entries.end() && at->path == path ? &*at : nullptr;
}

const MusicFolderScan::FileFacts& MusicFolderScan::FactsOf(const std::string& path) {
  const FileFacts* facts = nullptr;
  if (Entry* entry = EntryOf(path)) {
    if (!entry->facts) entry->facts = ReadFacts(path);
    facts = &*entry->facts;
  } else {
    auto found = other_facts_.find(path);
    if (found == other_facts_.end()) found = other_facts_.emplace(path, ReadFacts(path)).first;
    facts = &found->second;
  }
  if (facts->error) std::rethrow_exception(facts->error);
  return *facts;
}

const std::optional<std::string>& MusicFolderScan::Trailer(const std::string& path) { return FactsOf(path).trailer; }

std::string MusicFolderScan::TagText(const std::string& path, const GenreNames& names) {
  const FileFacts& facts = FactsOf(path);
  if (facts.text_before_genre.empty()) return {};
  return facts.text_before_genre + names[static_cast<std::uint8_t>((*facts.trailer)[127])] + "|";
}

std::uint64_t MusicFolderScan::Recording(const std::string& path) {
  const auto read = [&] {
    try {
      return ReadRecording(path);
    } catch (const std::exception&) {
      return std::uint64_t{0};  // unread: known by no recording
    }
  };
  if (Entry* entry = EntryOf(path)) {
    if (!entry->recording) entry->recording = read();
    return *entry->recording;
  }
  const auto found = other_recordings_.find(path);
  if (found != other_recordings_.end()) return found->second;
  return other_recordings_.emplace(path, read()).first->second;
}

std::vector<std::uint64_t> MusicFolderScan::Recordings(const std::vector<std::string_view>& paths) {
  std::vector<std::uint64_t> recordings(paths.size(), 0);
  std::vector<std::size_t> wanted;  // the paths not read yet
  for (std::size_t at = 0; at < paths.size(); ++at) {
    if (const Entry* entry = EntryOf(paths[at])) {
      if (entry->recording) {
        recordings[at] = *entry->recording;
        continue;
      }
    } else if (const auto found = other_recordings_.find(std::string(paths[at])); found != other_recordings_.end()) {
      recordings[at] = found->second;
      continue;
    }
    wanted.push_back(at);
  }
  if (wanted.empty()) return recordings;
  std::atomic<std::size_t> next{0};
  const auto work = [&]() noexcept {
    for (std::size_t n = next++; n < wanted.size(); n = next++) {
      const std::size_t at = wanted[n];
      try {
        recordings[at] = ReadRecording(std::string(paths[at]));
      } catch (const std::exception&) {
        recordings[at] = 0;  // unread: known by no recording
      }
    }
  };
  {
    // The reads wait on the file system far more than they compute: a few run at once.
    std::vector<std::jthread> threads;
    const std::size_t count = std::min<std::size_t>(
        {kReadAheadThreads, std::max<unsigned>(std::thread::hardware_concurrency(), 2) - 1, wanted.size()});
    for (std::size_t n = 1; n < count; ++n) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no more threads: the others share the work
      }
    }
    work();  // this thread too
  }
  for (const std::size_t at : wanted) {
    if (Entry* entry = EntryOf(paths[at])) {
      entry->recording = recordings[at];
    } else {
      other_recordings_.emplace(std::string(paths[at]), recordings[at]);
    }
  }
  return recordings;
}

void MusicFolderScan::Changed(const std::string& path) {
  ++changes_;
  other_facts_.erase(path);
  other_recordings_.erase(path);
  // The folder is listed again when next asked for; its files' trailers are read again.
  const std::string folder = fs::path(path).parent_path().string();
  if (read_ahead_) read_ahead_->slots.erase(folder);
  if (const auto listing = file_listings_.find(folder);
      listing != file_listings_.end()) {
    if (recent_ == &listing->second) recent_ = nullptr;
    file_listings_.erase(listing);
  }
}

void MusicFolderScan::Renamed(const std::string& from, const std::string& to) {
  ++changes_;
  const fs::path to_path(to);
  const std::string folder = fs::path(from).parent_path().string();
  const auto listing = file_listings_.find(folder);
  if (listing == file_listings_.end() || to_path.parent_path().string() != folder) {
    Changed(from);
    return;
  }
  Listing& entries = listing->second;
  // A name the file took from a link to it is the file's alone now.
  std::erase_if(entries, [&](const Entry& e) { return e.path == to; });
  other_facts_.erase(to);
  const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == from; });
  if (entry == entries.end()) {
    Changed(from);
    return;
  }
  if (auto facts = other_facts_.extract(from)) other_facts_.insert({to, std::move(facts.mapped())});
  other_recordings_.erase(to);
  if (auto recording = other_recordings_.extract(from)) other_recordings_.insert({to, recording.mapped()});
  entry->name = to_path.filename().string();
  entry->path = to;
  entry->storable = IsValidUtf8(to) && !HoldsControlCharacter(to);
  entry->mp3 = NameHasExtension(entry->name, ".mp3");
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return ListedBefore(a.name, b.name); });
  next_ = 0;
}

void MusicFolderScan::Clear() noexcept {
  StopReadAhead();
  recent_ = nullptr;
  folder_listings_.clear();
  file_listings_.clear();
  other_facts_.clear();
  other_recordings_.clear();
  reported_.clear();
  changes_ = 0;
}

}  // namespace kvo::maintenance
