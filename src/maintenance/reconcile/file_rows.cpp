/*
 * Matches the files met by the walk with the own track rows held in the index. FindRows runs
 * passes over all files, and their order decides which evidence wins: a row given by an earlier
 * pass is not open to the later ones. The passes work together through marks on both sides, row
 * and no_guess on the file, taken and file_walked on the track. Where several rows fit a file
 * equally well, NoGuess can mark the file, and the passes after that leave it without a row.
 * FindByTitle is a separate step for one folder, run with the album it is given.
 */
#include "maintenance/reconcile/file_rows.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/text.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/read_ahead/music_folder_scan.h"
#include "maintenance/read_ahead/track_files.h"
#include "maintenance/window/logger.h"

namespace kvo::maintenance {
namespace {

// The text after the last "/" (the whole text when there is none).
std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder's name and the file's name: "Stone/Nova - Dust.mp3".
std::string_view FolderAndName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // A slash at position 0 has nothing before it, and slash - 1 would wrap round to the largest
  // value. A path with a single slash further on, such as "Stone/Dust.mp3", is already folder and
  // name and comes back whole.
  if (slash == std::string_view::npos || slash == 0) return path;
  const std::size_t before = path.rfind('/', slash - 1);
  return before == std::string_view::npos ? path : path.substr(before + 1);
}

// The stored path may begin with a computer name, which the walked path does not have, so it is
// dropped before comparing.
bool SamePath(const OwnTrack& row, const ListedFile& file) { return WithoutComputerName(row.sound_file) == file.path; }
bool SameName(const OwnTrack& row, const ListedFile& file) { return FileName(row.sound_file) == file.name; }
bool SameFolderAndName(const OwnTrack& row, const ListedFile& file) {
  return FolderAndName(row.sound_file) == FolderAndName(file.path);
}

}  // namespace

// Gives the title that a file name stands for. In the flat structure it is the text after the last
// underscore, so "Nova_Stone_Dust.mp3" gives "Dust"; otherwise it is the text after the first " -
// ", so "Nova - Dust - Live.mp3" gives "Dust - Live". Without a separator the whole name is used.
// CameFrom and FindByTitle compare the result exactly with the stored titles, so a change here
// changes which rows they find.
std::string GetTrackName(std::string_view path, bool flat_structure) {
  std::string_view name = FileName(path);
  if (flat_structure) {
    const std::size_t underscore = name.rfind('_');
    if (underscore != std::string_view::npos) name = name.substr(underscore + 1);
  } else {
    const std::size_t dash = name.find(" - ");
    if (dash != std::string_view::npos) name = name.substr(dash + 3);
  }
  return ReplaceAll(name, ".mp3", "");
}

void FileRows::FindRows(std::vector<WalkedAlbum>& albums) {
  std::vector<FileAt> all;
  for (std::size_t a = 0; a < albums.size(); ++a) {
    for (std::size_t f = 0; f < albums[a].files.size(); ++f) all.push_back({a, f});
  }
  // Must come first: the recordings it fills in are used by ByRecording, by MayTake in the other
  // passes and by the grouping in ByContent.
  ReadRecordings(albums, all);
  // Only the clear cases are taken here, ahead of the path, so that a moved song keeps its row
  // even if another file now lies at its old path.
  ByRecording(albums, all, true);
  if (index_.HasFileRecords()) ByRecord(albums, all);
  ByPath(albums, all);
  // The second round pairs what the record and the path left over, copies of one recording
  // included.
  ByRecording(albums, all, false);
  if (index_.HasFileRecords()) ByContent(albums, all);
  // Runs last because it looks only at the files that are still without a row.
  AlbumByTracks(albums);
}

// Gets the file's recording from a row's file record when RecordingKnown accepts that record for
// the file, which spares ReadRecordings from asking the scan for it. Returns 0 when no row can
// tell.
std::uint64_t FileRows::KnownRecording(const ListedFile& file) {
  if (!index_.HasRecordings()) return 0;
  TrackFile found = FoundFile(file);
  // The tag is fetched at most once for the file, and only when a record at its own path is met.
  bool tag_read = false;
  const auto known = [&](TrackAt t) -> std::uint64_t {
    const OwnTrack& row = index_.Track(t);
    if (!row.file || row.file->recording == 0) return 0;
    const std::string_view at = WithoutComputerName(row.sound_file);
    // The tag tells only at the record's path.
    if (at == file.path && !tag_read) {
      found.tag = TagOf(file);
      tag_read = true;
    }
    return RecordingKnown(found, file.path, *row.file, at) ? row.file->recording : 0;
  };
  // Device and inode both 0 mean that the file has no usable number, so only its path can lead to
  // a record.
  if (file.device != 0 || file.inode != 0) {
    for (const TrackAt t : index_.RecordedAt(file.device, file.inode)) {
      if (const std::uint64_t recording = known(t)) return recording;
    }
  }
  for (const TrackAt t : index_.WithSoundFile(file.path, false)) {
    if (const std::uint64_t recording = known(t)) return recording;
  }
  return 0;
}

void FileRows::ReadRecordings(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all) {
  std::vector<std::string_view> unknown;
  // Runs parallel to unknown: entry n of both belongs to the same file. The views in unknown point
  // into the paths in albums, so those must stay in place until the recordings are read.
  std::vector<FileAt> unknown_at;
  for (const FileAt at : all) {
    AlbumFile& file = Of(albums, at);
    file.recording = KnownRecording(file.file);
    file.recording_recorded = file.recording != 0;
    if (file.recording_recorded) continue;
    unknown.push_back(file.file.path);
    unknown_at.push_back(at);
  }
  const std::vector<std::uint64_t> read = scan_.Recordings(unknown);
  // Relies on Recordings answering once for each path, in the order asked.
  for (std::size_t n = 0; n < unknown.size(); ++n) Of(albums, unknown_at[n]).recording = read[n];
  walked_.clear();
  walked_.reserve(all.size());
  for (const FileAt at : all) {
    if (Of(albums, at).recording != 0) walked_.push_back(Of(albums, at).recording);
  }
  // ByRecording searches this list with equal_range, which needs it sorted. Duplicates are kept on
  // purpose, as they show how many walked files hold one recording.
  std::sort(walked_.begin(), walked_.end());
  index_.SetWalkedRecordings(walked_);
}

// Gives files the rows that have the same recording. The first round takes only a match of one
// file with one row; the second hands all remaining files and rows to RecordingPairs.
void FileRows::ByRecording(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all, bool first) {
  if (!index_.HasRecordings()) return;
  const auto untaken = [&](std::uint64_t recording) {
    std::vector<TrackAt> rows;
    // A row whose own file was met by ByRecord is left out even if it was not taken, because it
    // belongs to that file.
    for (const TrackAt t : index_.RecordedAs(recording)) {
      if (!index_.Track(t).taken && !index_.Track(t).file_walked) rows.push_back(t);
    }
    return rows;
  };
  // A row of the file's path whose recording is not known (kept before
  // recordings were) may be a copy of the recording: the path decides.
  const auto unrecorded_at_path = [&](const AlbumFile& file) {
    const std::vector<TrackAt>& at_path = index_.WithSoundFile(file.file.path, false);
    return std::any_of(at_path.begin(), at_path.end(), [&](TrackAt t) {
      const OwnTrack& row = index_.Track(t);
      return !row.taken && (!row.file || row.file->recording == 0);
    });
  };
  if (first) {
    for (const FileAt at : all) {
      AlbumFile& file = Of(albums, at);
      // A recording that came from a row's own record is left to the later passes, which weigh
      // that record and the path.
      if (file.row != kNoPlace || file.no_guess || file.recording == 0 || file.recording_recorded) continue;
      const auto [from, to] = std::equal_range(walked_.begin(), walked_.end(), file.recording);
      // Counts the walked files with this recording. With walked_ holding 5, 7, 7, 9, recording 5
      // gives 1 and goes on, while 7 gives 2 and is skipped.
      if (to - from != 1) continue;  // copies: left to the record and the path
      const std::vector<TrackAt> rows = untaken(file.recording);
      if (rows.size() == 1 && !unrecorded_at_path(file)) Take(file, rows.front(), at.album, false);
    }
    return;
  }
  RecordingPairs pairs;
  std::unordered_set<std::uint64_t> recordings;
  for (std::size_t n = 0; n < all.size(); ++n) {
    const AlbumFile& file = Of(albums, all[n]);
    if (file.row != kNoPlace || file.no_guess || file.recording == 0 || unrecorded_at_path(file)) continue;
    // The file goes in by its index in all, which is what Pairs hands back below.
    pairs.AddFile(file.recording, n);
    // Several files can share a recording, but its rows may be added only once.
    if (!recordings.insert(file.recording).second) continue;
    for (const TrackAt t : untaken(file.recording)) pairs.AddRow(file.recording, t);
  }
  for (const auto& [n, row] : pairs.Pairs()) Take(Of(albums, all[n]), row, all[n].album, false);
}

// The check that keeps a row from a file holding another song. An unknown recording on either side
// forbids nothing; two different known ones pass only when MayBeSong accepts them by the file's
// trailer and the row's title and artist.
bool FileRows::MayTake(const AlbumFile& file, TrackAt row) {
  const OwnTrack& track = index_.Track(row);
  const std::uint64_t recording = track.file ? track.file->recording : 0;
  if (file.recording == 0 || recording == 0 || file.recording == recording) return true;
  return MayBeSong(file.recording, TrailerOf(file.file), recording, track.title, track.artist);
}

// Reads the track number from the last bytes of the file, or gives nothing when there is none. The
// size is checked before bytes 125 and 126 are touched.
std::optional<std::int64_t> FileRows::TagTrack(const ListedFile& file) {
  try {
    const std::optional<std::string>& trailer = scan_.Trailer(file.path);
    // ID3v1.1: a zero byte before the number at the end of the comment.
    if (!trailer || trailer->size() != kTrailerSize || !trailer->starts_with("TAG")) return std::nullopt;
    if ((*trailer)[125] != '\0' || (*trailer)[126] == '\0') return std::nullopt;
    // Through unsigned char, so that number 200 stays 200 and does not become -56 where char is
    // signed.
    return static_cast<unsigned char>((*trailer)[126]);
  } catch (const std::exception&) {
    return std::nullopt;  // unread: no number
  }
}

// Tells whether the open files of a folder and the tracks of an album match one to one by title
// and track number. A single track without a file, or open file without a track, is enough to
// refuse.
bool FileRows::CameFrom(std::vector<AlbumFile>& files, AlbumAt album) {
  const std::vector<TrackAt>& tracks = index_.TracksOf(album);
  std::vector<bool> matched(files.size(), false);
  for (const TrackAt t : tracks) {
    const OwnTrack& track = index_.Track(t);
    // One track that is already in use, or whose place is not vacant, rules out the album as a
    // whole: it can't have moved here complete.
    if (track.taken || track.file_walked || !index_.Vacant(track)) return false;
    // files.size() stands for "no file found yet", as it is no valid index.
    std::size_t found = files.size();
    for (std::size_t f = 0; f < files.size(); ++f) {
      if (files[f].row != kNoPlace || files[f].no_guess) continue;
      if (GetTrackName(files[f].file.path, flat_structure_) != track.title || !MayTake(files[f], t)) continue;
      if (TagTrack(files[f].file) != track.stored_track) continue;
      // matched[f] also refuses the reverse case, two tracks that fit the same file.
      if (found != files.size() || matched[f]) return false;  // two files of one title: no guess
      found = f;
    }
    if (found == files.size()) return false;
    matched[found] = true;
  }
  // Its files, and no other: a title and a number are all that tell them.
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (files[f].row == kNoPlace && !files[f].no_guess && !matched[f]) return false;
  }
  // An album without tracks would pass both loops if no file were open either, so it is refused
  // here.
  return !tracks.empty();
}

// Finds, for folders with files still lacking a row, the album that moved there as a whole. It
// only sets by_tracks and takes no row, so the result for one folder does not depend on the
// folders looked at before it.
void FileRows::AlbumByTracks(std::vector<WalkedAlbum>& albums) {
  // The folders that hold files without a row.
  std::vector<std::size_t> folders;
  for (std::size_t a = 0; a < albums.size(); ++a) {
    const std::vector<AlbumFile>& files = albums[a].files;
    if (std::any_of(files.begin(), files.end(), [](const AlbumFile& f) { return f.row == kNoPlace && !f.no_guess; })) {
      folders.push_back(a);
    }
  }
  if (folders.empty()) return;
  // An album whose names a folder of the walk bears is that folder's (OwnLibraryIndex::FindAlbum).
  std::set<std::string> named;
  // Folded names, so that a folder whose names differ only in letter case still claims its album.
  for (const WalkedAlbum& album : albums) {
    if (!album.files.empty()) named.insert(FoldedKey({album.title, album.artist}));
  }
  std::map<AlbumAt, std::vector<std::size_t>> folders_of;  // album: the folders that fit it
  std::map<std::size_t, std::vector<AlbumAt>> albums_of;   // folder: the albums that fit it
  for (const std::size_t a : folders) {
    std::vector<AlbumFile>& files = albums[a].files;
    // Always finds a file, since folders holds only those with an open one. One title is enough to
    // gather the candidates: CameFrom demands a track for every open file, so the right album must
    // have a track of this title.
    const auto first = std::find_if(files.begin(), files.end(), [](const AlbumFile& f) { return f.row == kNoPlace && !f.no_guess; });
    std::set<AlbumAt> candidates;
    for (const TrackAt t : index_.TracksTitled(GetTrackName(first->file.path, flat_structure_))) {
      const AlbumAt album = index_.Track(t).album;
      if (album == kNoPlace || index_.Album(album).taken) continue;
      if (named.contains(FoldedKey({index_.Album(album).title, index_.Album(album).artist}))) continue;
      candidates.insert(album);
    }
    for (const AlbumAt album : candidates) {
      if (!CameFrom(files, album)) continue;
      folders_of[album].push_back(a);
      albums_of[a].push_back(album);
    }
  }
  for (const auto& [album, fitting] : folders_of) {
    const std::size_t a = fitting.front();
    // The match must be the only one in both directions. If album 4 fits folder 2 alone, but
    // folder 2 fits albums 4 and 6, neither album is given to it and both are logged.
    if (fitting.size() == 1 && albums_of[a].size() == 1) {
      albums[a].by_tracks = album;
      continue;
    }
    std::vector<std::string> where;
    for (const std::size_t folder : fitting) where.push_back(albums[folder].artist + "/" + albums[folder].title);
    log_.LogNote("kvoMusic", "Reconcile: the album \"" + index_.Album(album).title + "\" of " +
                                 index_.Album(album).artist + " fits the folders " + Join(where, ", ") +
                                 " alike, or one of them fits other albums too: none is guessed");
  }
}

// Gives a file the rows whose record has its device and inode. The names of one file are gathered
// first and judged together, so that two hard links don't compete for a row as if they were two
// files.
void FileRows::ByRecord(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all) {
  // The names of each file met (a hard link, a link: one file by several names), in walk order.
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  std::map<Key, std::vector<FileAt>> names;
  // The map is sorted by number, so the order of the walk is kept separately.
  std::vector<Key> order;
  for (const FileAt at : all) {
    const ListedFile& file = Of(albums, at).file;
    if (file.device == 0 && file.inode == 0) continue;
    std::vector<FileAt>& of = names[{file.device, file.inode}];
    if (of.empty()) order.push_back({file.device, file.inode});
    of.push_back(at);
  }
  for (const Key& key : order) {
    const std::vector<FileAt>& files = names[key];
    const AlbumFile& first = Of(albums, files.front());
    if (first.row != kNoPlace) continue;  // its recording gave it its row
    TrackFile found = FoundFile(first.file);
    bool tag_read = false;
    std::vector<TrackAt> rows;
    for (const TrackAt t : index_.RecordedAt(key.first, key.second)) {
      OwnTrack& row = index_.Track(t);
      if (row.taken) continue;
      // The tag is read only when a record cannot be judged without it, and then once for all rows
      // of this file.
      if (!tag_read && TagNeeded(found, *row.file)) {
        found.tag = TagOf(Of(albums, files.front()).file);
        tag_read = true;
      }
      // RecordedAt must give rows that have a file record, as row.file is used here unchecked.
      if (!IsRecordedFile(found, *row.file) || PathOutweighs(albums, files, found, t) || !MayTake(first, t)) continue;
      // Set before Share decides, so a row that Share leaves untaken is still kept from the files
      // that ByPath and ByRecording look at later.
      row.file_walked = true;
      rows.push_back(t);
    }
    if (!rows.empty()) Share(albums, files, std::move(rows), {SamePath, SameName}, "the same file as recorded");
  }
}

// Tells whether a row stored at one of the file's paths has the better claim than the row found by
// number. A file system can give the inode of a deleted file to a new one, so without a time of
// birth on both sides the number alone does not settle it, and GivesWayToPath weighs the two
// records.
bool FileRows::PathOutweighs(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& names,
                             const TrackFile& found, TrackAt row) {
  const TrackFile& recorded = *index_.Track(row).file;
  if (found.born_ns != 0 && recorded.born_ns != 0) return false;  // a time of birth is more than a number
  for (const FileAt at : names) {
    for (const TrackAt t : index_.WithSoundFile(Of(albums, at).file.path, false)) {
      const OwnTrack& of_path = index_.Track(t);
      if (t != row && !of_path.taken && of_path.file && GivesWayToPath(found, recorded, *of_path.file)) return true;
    }
  }
  return false;
}

void FileRows::ByPath(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all) {
  // A row whose recorded file the walk met is that file's, whatever took its path.
  const auto free = [&](TrackAt t) { return !index_.Track(t).taken && !index_.Track(t).file_walked; };
  for (const FileAt at : all) {
    AlbumFile& file = Of(albums, at);
    if (file.row != kNoPlace || file.no_guess) continue;
    const auto fits = [&](TrackAt t) { return free(t) && MayTake(file, t); };
    const std::vector<TrackAt>& exact = index_.WithSoundFile(file.file.path, false);
    // Of several rows with exactly this path, the first that fits is taken, without a test for
    // vacancy.
    if (const auto row = std::find_if(exact.begin(), exact.end(), fits); row != exact.end()) {
      Take(file, *row, at.album, true);
      continue;
    }
    std::vector<TrackAt> other_case;
    for (const TrackAt t : index_.WithSoundFile(file.file.path, true)) {
      // A path in other letter case is weaker evidence, so here the row must be vacant as well.
      if (fits(t) && index_.Vacant(index_.Track(t), file.file.path)) other_case.push_back(t);
    }
    if (other_case.size() == 1) {
      Take(file, other_case.front(), at.album, true);
    } else if (other_case.size() > 1) {
      NoGuess(file, other_case, "its path in other letter case");
    }
  }
}

// Finds files that were moved or copied and so have neither the recorded number nor the stored
// path, by size and tag hash.
void FileRows::ByContent(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all) {
  // Files of one size and tag, and one recording: those of another recording are other songs.
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  std::map<Key, std::vector<FileAt>> copies;
  std::vector<Key> order;
  for (const FileAt at : all) {
    const AlbumFile& file = Of(albums, at);
    if (file.row != kNoPlace || file.no_guess) continue;
    const std::uint64_t tag = TagOf(file.file);
    // Files without a known tag would fall together by size alone, so they are left out.
    if (tag == 0) continue;
    // Two files of equal size and tag but with recordings 7 and 9 make two groups, each of which
    // looks for its own rows.
    const Key key{file.file.size, tag, file.recording};
    std::vector<FileAt>& of = copies[key];
    if (of.empty()) order.push_back(key);
    of.push_back(at);
  }
  for (const Key& key : order) {
    const AlbumFile& first = Of(albums, copies[key].front());
    std::vector<TrackAt> rows;
    for (const TrackAt t : index_.RecordedWith(std::get<0>(key), std::get<1>(key))) {
      // The first file can speak for the group in MayTake, since all its files have the same
      // recording and tag hash.
      if (index_.Vacant(index_.Track(t)) && MayTake(first, t)) rows.push_back(t);
    }
    if (!rows.empty()) Share(albums, copies[key], std::move(rows), {SameFolderAndName}, "the same size and tag");
  }
}

// Matches the remaining files of one folder by title within the given album. A title alone is
// weak, so the row must also be vacant for this path and pass MayTake, and two such rows give the
// file none.
void FileRows::FindByTitle(std::vector<WalkedAlbum>& albums, std::size_t at, AlbumAt album) {
  if (album == kNoPlace) return;
  for (AlbumFile& file : albums[at].files) {
    if (file.row != kNoPlace || file.no_guess) continue;
    const std::string title = GetTrackName(file.file.path, flat_structure_);
    std::vector<TrackAt> rows;
    for (const TrackAt t : index_.TracksOf(album)) {
      const OwnTrack& row = index_.Track(t);
      if (row.title == title && index_.Vacant(row, file.file.path) && MayTake(file, t)) rows.push_back(t);
    }
    if (rows.size() == 1) {
      Take(file, rows.front(), at, false);
    } else if (rows.size() > 1) {
      NoGuess(file, rows, "the same album and title");
    }
  }
}

// Hands out rows among files that all fit them, one rule after another, so the stricter rules
// belong first. Both lists are copies that shrink with each pair, which can make a later file or
// rule clear.
void FileRows::Share(std::vector<WalkedAlbum>& albums, std::vector<FileAt> files, std::vector<TrackAt> rows,
                     std::initializer_list<Fits> rules, std::string_view why) {
  for (const Fits fits : rules) {
    for (auto file = files.begin(); file != files.end();) {
      const ListedFile& listed = Of(albums, *file).file;
      std::vector<TrackAt> fitting;
      for (const TrackAt t : rows) {
        if (fits(index_.Track(t), listed)) fitting.push_back(t);
      }
      // The row must fit no other file either. With files "A/x.mp3" and "B/x.mp3" and one row
      // named "x.mp3", each file finds a single row, but the count is 2 and neither takes it.
      const bool one = fitting.size() == 1 && std::count_if(files.begin(), files.end(), [&](FileAt other) {
                                                return fits(index_.Track(fitting.front()), Of(albums, other).file);
                                              }) == 1;
      if (!one) {
        ++file;
        continue;
      }
      Take(Of(albums, *file), fitting.front(), file->album, false);
      std::erase(rows, fitting.front());
      // erase gives the position of the next file, so the iterator is not advanced here.
      file = files.erase(file);
    }
  }
  // One file and one row left over belong together without any rule, as the caller has already
  // found that they fit.
  if (files.size() == 1 && rows.size() == 1) {
    Take(Of(albums, files.front()), rows.front(), files.front().album, false);
    return;
  }
  // With no row left there is nothing to be unsure about: the files stay unmarked and open to
  // later passes.
  if (rows.empty()) return;
  for (const FileAt file : files) NoGuess(Of(albums, file), rows, why);
}

// The one place where a file and a row are joined; both sides are set together, as the passes test
// one or the other.
void FileRows::Take(AlbumFile& file, TrackAt row, std::size_t album, bool by_sound_file) {
  OwnTrack& track = index_.Track(row);
  track.taken = true;
  track.folder = album;
  file.row = row;
  // Also true when another sign led to the row but its stored path is already that of the file.
  file.by_sound_file = by_sound_file || SamePath(track, file.file);
}

// Shuts the file out of the following passes and logs the rows that fit. The rows themselves stay
// untaken, so another file can still get them.
void FileRows::NoGuess(AlbumFile& file, const std::vector<TrackAt>& rows, std::string_view why) {
  file.no_guess = true;
  std::vector<std::string> ids;
  for (const TrackAt t : rows) ids.push_back(std::to_string(index_.Track(t).id));
  log_.LogNote("kvoMusic", "Reconcile: " + file.file.path + " fits the tracks " + Join(ids, ", ") + " equally (" +
                               std::string(why) + "): it gets a track of its own, none of theirs is guessed");
}

// Nothing is copied: the view is good only as long as scan_ keeps the trailer. An unread file
// gives an empty view.
std::string_view FileRows::TrailerOf(const ListedFile& file) {
  try {
    if (const std::optional<std::string>& trailer = scan_.Trailer(file.path)) return *trailer;
  } catch (const std::exception&) {
    // Unread: no tag names a song.
  }
  return {};
}

// The hash of the trailer, with 0 for a file that has none or can't be read.
std::uint64_t FileRows::TagOf(const ListedFile& file) {
  try {
    if (const std::optional<std::string>& trailer = scan_.Trailer(file.path)) return TagHash(*trailer);
  } catch (const std::exception&) {
    // Unread: known by no tag.
  }
  return 0;
}

}  // namespace kvo::maintenance
