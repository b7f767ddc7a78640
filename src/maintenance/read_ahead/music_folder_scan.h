#pragma once

// The music folders as the reconcile phases of one run read them: each
// folder is listed from the file system once, and each file's tag trailer
// (with the file's size and modification time) is read once, however many
// phases walk the folder. A phase that renames or deletes a file says so, and
// the file's folder is listed (and its files' trailers read) again when it is
// next asked for. A listing that fails is not kept: the next phase tries
// again. Used from one thread; ReadAhead's threads read into a place of
// their own, which the scan's thread takes each folder from when it is asked for.

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/id3/id3_tag.h"

namespace kvo::maintenance {

class Logger;

class MusicFolderScan {
 public:
  // As ListMusicSubfolders, from the folder's listing of this run.
  std::vector<ListedFolder> Subfolders(Logger* log, const std::string& folder);

  // As ListMusicFiles. With `with_dates`, a file whose trailer was read keeps
  // the size, dates, device and inode of that read; the others are looked at
  // now. A link listed before a file of this run was renamed or deleted is
  // looked at again (left out when it leads to no file now).
  std::vector<ListedFile> Files(Logger* log, const std::string& folder, bool with_dates);

  MusicFolderScan();
  ~MusicFolderScan();
  MusicFolderScan(const MusicFolderScan&) = delete;
  MusicFolderScan& operator=(const MusicFolderScan&) = delete;

  // Starts listing the files of `folders` and reading the trailers of their
  // .mp3 files on a few threads, in that order, for a walk about to ask for
  // them folder by folder while the threads go on; a folder asked for before
  // its turn is waited for. A folder listed already, or one that cannot be
  // listed, is left to the walk; a trailer that cannot be read is kept as a
  // failure, as TagText keeps it. A read ahead still going is stopped first.
  // Asked again for the folders of a read ahead still going, that read ahead
  // goes on.
  void ReadAhead(const std::vector<std::string>& folders);
  // ReadAhead of the album folders of a library folder: the subfolders of its
  // artist folders, but those of the artists `excluded` names. A folder that
  // cannot be listed is left to the walk. With `keep_listings` false the
  // library folder and its artist folders are listed for this alone: the
  // walk that comes later lists them again, as they are then.
  void ReadAheadAlbums(const std::string& library_path, const std::function<bool(std::string_view)>& excluded,
                       bool keep_listings);
  // Stops a read ahead still going: its threads end after the folder they
  // hold, and the folders read and not asked for yet are forgotten.
  void StopReadAhead() noexcept;

  // An entry of a folder's listing of this run, its name and its full path
  // not copied: valid until the folder is listed again, a file of it renamed, or the scan cleared.
  struct EntryName {
    std::string_view name;
    std::string_view path;
  };
  // Every subfolder, or every file, of a folder as ListSubfolders and
  // ListFiles give them (names as they are), from the folder's listing of this run.
  std::vector<EntryName> AllSubfolders(const std::string& folder);
  std::vector<EntryName> AllFiles(const std::string& folder);

  // FormTagText of the file's trailer (as ReadID3Trailer reads it), read once
  // per file: a failure is kept and thrown again. The text before the genre
  // name is made with the read, on ReadAhead's threads too.
  std::string TagText(const std::string& path, const GenreNames& names);
  // The file's trailer as TagText reads it (once per file; a failure is kept
  // and thrown again); nothing for a file of 128 bytes or fewer.
  const std::optional<std::string>& Trailer(const std::string& path);
  // TagText, for the tag readers; `names` must outlive it.
  TagTextSource TagSource(const GenreNames& names) {
    return [this, &names](const std::string& path) { return TagText(path, names); };
  }

  // The recording of the file at `path` (id3/recording.h), read once per
  // file of this run; 0 when it cannot be read or holds no audio.
  std::uint64_t Recording(const std::string& path);
  // The recordings of the files at `paths`, in order, as Recording gives
  // them: those not read yet are read a few at once, on threads of their own.
  std::vector<std::uint64_t> Recordings(const std::vector<std::string_view>& paths);
  // With `every_file` (a library whose records know no recording: each file's
  // is to be read), ReadAhead's threads read each file's recording with its
  // trailer, from the same open; else only the recordings asked for are
  // read. Takes effect for the files a read ahead going on reads from now.
  void ReadRecordingsAhead(bool every_file) noexcept { recordings_ahead_ = every_file; }

  // The file at `path` was renamed or deleted: its folder is listed again.
  void Changed(const std::string& path);
  // The file at `from` was renamed to `to`, in the same folder: its listing
  // keeps it, with what was read of it, under its new name.
  void Renamed(const std::string& from, const std::string& to);

  // True the first time it is asked for a file in this run: a file that the
  // reconcile phases pass over, or read no tag values from, is reported once
  // whichever phases read it.
  bool FirstReport(const std::string& path) { return reported_.insert(path).second; }

  // Forgets everything read.
  void Clear() noexcept;

 private:
  static constexpr std::size_t kReadAheadThreads = 3;
  struct ReadAheadWork;

  struct FileFacts : FileStat {
    std::optional<std::string> trailer;
    std::string text_before_genre;  // TagTextBeforeGenre of the trailer
    std::exception_ptr error;       // the read failed so
  };
  struct Entry {
    std::string name;
    std::string path;
    bool link = false;                         // a symbolic link
    bool storable = true;                      // the path is valid UTF-8
    bool mp3 = false;                          // a file whose name ends in ".mp3", any case
    std::optional<FileFacts> facts;            // a file's trailer, once read
    std::optional<std::uint64_t> recording{};  // its recording, once read
  };
  using Listing = std::vector<Entry>;

  // The folder's subfolders, or its files, in name order. Throws as ListSubfolders.
  Listing& ListingOf(const std::string& folder, bool files);
  // The read ahead's listing of the folder's files, waited for; nullopt when it has none.
  std::optional<Listing> TakeReadAhead(const std::string& folder);
  static Listing MakeListing(const std::string& folder, bool files);
  // Keeps the entries the library can store; logs the others through `log` (when not null).
  static bool Storable(Logger* log, const Entry& entry);
  // The entry of the file at `path` in the file listing Files gave last, or null.
  Entry* RecentEntry(std::string_view path) noexcept;
  // The entry of the file at `path` in its folder's listing of this run, or null.
  Entry* EntryOf(std::string_view path) noexcept;
  // The file's facts; with `recording`, its recording too, from the same open.
  static FileFacts ReadFacts(const std::string& path, std::optional<std::uint64_t>* recording = nullptr);
  // The facts of the file, read now when they were not; throws the failure they hold.
  const FileFacts& FactsOf(const std::string& path);

  std::map<std::string, Listing, std::less<>> folder_listings_;
  std::map<std::string, Listing, std::less<>> file_listings_;
  // The phases read the trailers of the files Files gave them, in order: those
  // are found on the listing's entries, from where the last one was found.
  Listing* recent_ = nullptr;
  std::size_t next_ = 0;
  std::unordered_map<std::string, FileFacts> other_facts_;           // files outside that listing
  std::unordered_map<std::string, std::uint64_t> other_recordings_;  // files of no listing
  std::unordered_set<std::string> reported_;                         // FirstReport's files
  // Files renamed or deleted this run: a link listed before may lead to
  // nothing since, or to another file, and is looked at again.
  std::uint64_t changes_ = 0;
  std::atomic<bool> recordings_ahead_{false};  // read by ReadAhead's threads
  std::unique_ptr<ReadAheadWork> read_ahead_;
};

}  // namespace kvo::maintenance
