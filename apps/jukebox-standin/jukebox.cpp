/*
 * Simulates a CD jukebox by turning text commands and elapsed time into notification lines; no
 * sound is produced. Handle splits a command into verb and argument and changes the playlist, the
 * position or the play state, while Tick adds time to played_ and moves on once the current
 * track's length is reached. Both move with Step and begin a track with StartTrack. The position
 * is a pair, pointer_ for the entry (from 1) and sub_track_ for the track inside it (from 0), so
 * code that edits entries_ must keep both in line.
 */
#include "jukebox.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>

namespace kvo::jukebox_standin {
namespace {

constexpr int kCapacity = 1000;
constexpr const char* kPlaylistHeader = "CDJ Playlist V1.1";

// Accepts a whole decimal number with blanks around it. std::from_chars does not skip blanks,
// hence the trimming, and the check on end rejects leftovers: " 12 " gives 12, while "12x", "" and
// a value too large for int give nullopt.
std::optional<int> Number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One field of an item list: quoted, with its own double quotes made single.
std::string Quoted(std::string text) {
  // A double quote left inside the text would look like the end of the field.
  std::replace(text.begin(), text.end(), '"', '\'');
  return "\"" + text + "\"";
}

std::string ItemList(const std::vector<std::string>& fields) {
  std::string list;
  // Quoted returns at least two quote marks, so the list is empty only before the first field, and
  // an empty first field still gets its comma.
  for (const std::string& field : fields) list += (list.empty() ? "" : ",") + Quoted(field);
  return list;
}

}  // namespace

Jukebox::Jukebox(JukeboxLibrary library, std::filesystem::path playlist_folder)
    : library_(std::move(library)), playlist_folder_(std::move(playlist_folder)) {}

Jukebox::Lines Jukebox::Startup() const { return {"startup", "using_player[CDJ stand-in]"}; }

std::string Jukebox::Title() const {
  // Relies on current_tracks_ as Current last filled it, because a const method cannot refill it.
  // The bounds check covers an entry that gave no tracks.
  if (status_ == "playing" && pointer_ > 0 && sub_track_ < static_cast<int>(current_tracks_.size())) {
    const TrackInfo& track = current_tracks_[static_cast<std::size_t>(sub_track_)];
    return "CDJ - " + track.artist + " - " + track.title;
  }
  return "CDJ - Jukebox";
}

std::vector<TrackInfo> Jukebox::TracksOf(const Entry& entry) const {
  std::vector<TrackInfo> tracks = library_.AlbumTracks(entry.cdjid);
  // Track 0 keeps the whole album. Otherwise the track number is compared, not the index, so gaps
  // in an album's numbering do no harm; the result is empty if the album lacks that number.
  if (entry.track > 0) {
    std::erase_if(tracks, [&](const TrackInfo& track) { return track.track != entry.track; });
  }
  return tracks;
}

// Reads the entry's tracks afresh into current_tracks_ and returns a pointer into that vector, so
// the pointer holds only until the next call. Null means that pointer_ is outside the playlist or
// the entry has no track at sub_track_.
const TrackInfo* Jukebox::Current() {
  if (pointer_ < 1 || pointer_ > static_cast<int>(entries_.size())) return nullptr;
  current_tracks_ = TracksOf(entries_[static_cast<std::size_t>(pointer_ - 1)]);
  if (sub_track_ < 0 || sub_track_ >= static_cast<int>(current_tracks_.size())) return nullptr;
  return &current_tracks_[static_cast<std::size_t>(sub_track_)];
}

std::string Jukebox::PlayingNotification() {
  const TrackInfo* track = Current();
  if (track == nullptr) return "playing[" + ItemList({"", "", "", "", "", "", ""}) + "]";
  return "playing[" +
         ItemList({track->album, track->artist, track->title, MinutesSeconds(track->seconds), track->path,
                   track->cdjid, std::to_string(track->track)}) +
         "]";
}

// The position counts from 1 and is not checked here; the caller must keep it between 1 and the
// playlist size.
std::string Jukebox::ItemNotification(int position) const {
  const Entry& entry = entries_[static_cast<std::size_t>(position - 1)];
  const std::vector<TrackInfo> tracks = TracksOf(entry);
  // A track entry found in the library ends with its number and "1". A whole album, or a track
  // number the album lacks, takes the form below, with no length and "0","0" at the end.
  if (entry.track > 0 && !tracks.empty()) {
    const TrackInfo& track = tracks.front();
    return "playlist_item[" +
           ItemList({std::to_string(position), track.album, track.artist, track.title,
                     MinutesSeconds(track.seconds), track.cdjid, std::to_string(track.track), "1"}) +
           "]";
  }
  const auto album = library_.Album(entry.cdjid);
  // An album the library does not know is listed under its cdjid, with no artist.
  const std::string title = album ? album->first : entry.cdjid;
  const std::string artist = album ? album->second : "";
  return "playlist_item[" + ItemList({std::to_string(position), title, artist, title, "", entry.cdjid, "0", "0"}) +
         "]";
}

std::string Jukebox::SizeNotification() const {
  return "playlist_size[" + std::to_string(entries_.size()) + "," + std::to_string(kCapacity) + "]";
}

// Begins the track at the current position from zero, so pointer_ and sub_track_ must be set
// before the call.
void Jukebox::StartTrack(Lines& out) {
  played_ = std::chrono::milliseconds(0);
  status_ = "playing";
  if (notify_item_) out.push_back(PlayingNotification());
  Current();  // keeps the title's track
}

// Leaves pointer_ and sub_track_ alone, so a later playlist_play starts the same track again from
// its beginning. A sleeping jukebox stays asleep and reports nothing.
void Jukebox::Stop(Lines& out) {
  if (status_ == "sleeping") return;
  status_ = "stopped";
  played_ = std::chrono::milliseconds(0);
  out.push_back("playlist_stop");
}

// Going forward uses up the tracks of an entry before the next entry. With a three-track album
// followed by a single track, the pairs run (1,0), (1,1), (1,2), (2,0); after that comes (1,0)
// with loop_ set, or false without it. It only moves; the caller starts or stops the track.
bool Jukebox::Step(int direction) {
  if (entries_.empty()) return false;
  const int size = static_cast<int>(entries_.size());
  if (pointer_ < 1) pointer_ = 1;
  if (direction > 0) {
    const int tracks = static_cast<int>(TracksOf(entries_[static_cast<std::size_t>(pointer_ - 1)]).size());
    if (sub_track_ + 1 < tracks) {
      ++sub_track_;
    } else if (pointer_ < size) {
      ++pointer_;
      sub_track_ = 0;
    } else if (loop_) {
      pointer_ = 1;
      sub_track_ = 0;
    } else {
      return false;
    }
  } else if (sub_track_ > 0) {
    --sub_track_;
  } else if (pointer_ > 1) {
    --pointer_;
    const int tracks = static_cast<int>(TracksOf(entries_[static_cast<std::size_t>(pointer_ - 1)]).size());
    // Going back into an album lands on its last track, index 11 of 12. The max keeps an entry
    // without tracks at 0 instead of -1.
    sub_track_ = std::max(0, tracks - 1);
  }
  // Going back from the very first track also gets here with the position unchanged, which
  // restarts that track.
  played_ = std::chrono::milliseconds(0);
  return true;
}

// Builds the new list aside and replaces the old one only after the file has been opened, so an
// unreadable file leaves the playlist and position as they were.
void Jukebox::Load(const std::string& name, Lines& out) {
  std::filesystem::path file = name;
  if (file.is_relative()) file = playlist_folder_ / file;
  // The extension is added only when the name has none and no file exists under the name as given.
  if (!std::filesystem::exists(file) && !file.has_extension()) file += ".pla";
  std::ifstream stream(file);
  if (!stream) {
    std::cerr << "jukebox-standin: cannot read playlist " << file << '\n';
    return;
  }
  std::vector<Entry> entries;
  std::string line;
  while (std::getline(stream, line)) {
    // Save ends lines with CR LF and getline may leave the CR, which would spoil the header
    // comparison and make Number reject the track.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == kPlaylistHeader) continue;
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::optional<int> track = Number(std::string_view(line).substr(blank + 1));
    if (!track) continue;
    // The file counts tracks from 0 and marks a whole album with a negative number, while Entry
    // counts from 1 and uses 0: "X 4" becomes track 5, "X -1" becomes 0.
    entries.push_back({line.substr(0, blank), *track < 0 ? 0 : *track + 1});
    if (entries.size() == kCapacity) break;
  }
  entries_ = std::move(entries);
  playlist_file_ = file;
  pointer_ = entries_.empty() ? 0 : 1;
  sub_track_ = 0;
  if (status_ != "sleeping") status_ = "stopped";
  played_ = std::chrono::milliseconds(0);
  out.push_back("playlist_filename[" + playlist_file_.native() + "]");
  out.push_back(SizeNotification());
}

void Jukebox::Save() const {
  // Only Load sets the path, so a playlist that was never loaded from a file is not written.
  if (playlist_file_.empty()) return;
  std::ofstream stream(playlist_file_, std::ios::trunc);
  stream << kPlaylistHeader << "\r\n";
  // The reverse of the shift in Load: track 5 is written as 4, a whole album as -1.
  for (const Entry& entry : entries_) stream << entry.cdjid << ' ' << (entry.track > 0 ? entry.track - 1 : -1) << "\r\n";
}

// Takes "where,cdjid" or "where,cdjid,track", as in "next,X,3". Unlike in the playlist file, the
// track counts from 1 here; a missing, unreadable or negative one means the whole album.
void Jukebox::Insert(const std::string& argument) {
  const std::size_t first = argument.find(',');
  if (first == std::string::npos) return;
  const std::string where = argument.substr(0, first);
  const std::size_t second = argument.find(',', first + 1);
  const std::string cdjid = argument.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  const int track = second == std::string::npos ? 0 : Number(argument.substr(second + 1)).value_or(0);
  if (!library_.Album(cdjid) || entries_.size() >= kCapacity) return;
  const Entry entry{cdjid, std::max(track, 0)};
  if (where == "top") {
    entries_.insert(entries_.begin(), entry);
    // Everything moved down by one, so the pointer follows to stay on the same entry.
    if (pointer_ > 0) ++pointer_;
  } else if (where == "next") {
    // Since pointer_ counts from 1, as an offset it names the slot just after the current entry:
    // with pointer_ at 2 the new entry becomes number 3.
    entries_.insert(entries_.begin() + std::min<std::ptrdiff_t>(pointer_, static_cast<std::ptrdiff_t>(entries_.size())), entry);
  } else if (where == "bottom") {
    entries_.push_back(entry);
  } else {
    return;
  }
  // The first entry put into an empty playlist becomes the current one.
  if (pointer_ == 0) pointer_ = 1;
}

// Replaces the current whole-album entry with one entry per track and keeps the place: entry 3 at
// sub_track_ 4 becomes entry 7 at sub_track_ 0. The clock is left alone, so a playing track simply
// goes on.
void Jukebox::Explode() {
  if (pointer_ < 1 || pointer_ > static_cast<int>(entries_.size())) return;
  const Entry entry = entries_[static_cast<std::size_t>(pointer_ - 1)];
  if (entry.track > 0) return;
  std::vector<Entry> tracks;
  for (const TrackInfo& track : library_.AlbumTracks(entry.cdjid)) tracks.push_back({entry.cdjid, track.track});
  // Without this an album with no tracks would drop out of the playlist.
  if (tracks.empty()) return;
  const auto at = entries_.begin() + (pointer_ - 1);
  // erase invalidates the old iterator and returns the one for the same slot, which is where the
  // tracks go.
  entries_.insert(entries_.erase(at), tracks.begin(), tracks.end());
  pointer_ += sub_track_;
  sub_track_ = 0;
}

// Folds the run of neighbouring track entries of the current album into one whole-album entry. If
// entries 2 to 5 are such a run and pointer_ is 4, first is 1 and last is 4, the three entries
// after the first are erased, and pointer_ becomes 2.
void Jukebox::Condense() {
  if (pointer_ < 1 || pointer_ > static_cast<int>(entries_.size())) return;
  const Entry entry = entries_[static_cast<std::size_t>(pointer_ - 1)];
  if (entry.track <= 0) return;
  int first = pointer_ - 1;
  int last = pointer_ - 1;
  const auto same = [&](int i) { return entries_[static_cast<std::size_t>(i)].cdjid == entry.cdjid && entries_[static_cast<std::size_t>(i)].track > 0; };
  while (first > 0 && same(first - 1)) --first;
  while (last + 1 < static_cast<int>(entries_.size()) && same(last + 1)) ++last;
  entries_.erase(entries_.begin() + first + 1, entries_.begin() + last + 1);
  entries_[static_cast<std::size_t>(first)] = {entry.cdjid, 0};
  const std::vector<TrackInfo> tracks = library_.AlbumTracks(entry.cdjid);
  // Turns the track number into an index within the album: for tracks 1, 2 and 4, track 4 gives
  // index 2. A number not found falls back to the first track.
  const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const TrackInfo& t) { return t.track == entry.track; });
  sub_track_ = found == tracks.end() ? 0 : static_cast<int>(found - tracks.begin());
  pointer_ = first + 1;
}

Jukebox::Lines Jukebox::Handle(const std::string& line) {
  Lines out;
  if (line.rfind("cdj:", 0) != 0) return out;
  const std::string rest = line.substr(4);
  std::string verb = rest;
  std::string argument;
  if (const std::size_t open = rest.find('['); open != std::string::npos) {
    verb = rest.substr(0, open);
    // The last bracket closes the argument, so "search[a]b]" yields "a]b". If there is none, the
    // rest of the line is the argument.
    const std::size_t close = rest.rfind(']');
    argument = close != std::string::npos && close > open ? rest.substr(open + 1, close - open - 1) : rest.substr(open + 1);
  }
  while (!verb.empty() && verb.back() == ' ') verb.pop_back();
  // Taken before the command runs; a branch that changes entries_ has to ask for the size again
  // afterwards.
  const int size = static_cast<int>(entries_.size());

  if (verb == "getstate") {
    out.push_back("state[" + status_ + "]");
  } else if (verb == "notify_playing_item") {
    notify_item_ = argument == "on";
    // Whoever asks for the reports while a track plays or is paused hears
    // that track at once, not only from the next one on.
    if (notify_item_ && (status_ == "playing" || status_ == "paused")) out.push_back(PlayingNotification());
  } else if (verb == "notify_playing_timecode") {
    notify_time_ = argument == "on";
  } else if (verb == "playlist_load") {
    Load(argument, out);
  } else if (verb == "playlist_save") {
    Save();
  } else if (verb == "playlist_clear") {
    if (status_ == "playing" || status_ == "paused") Stop(out);
    entries_.clear();
    pointer_ = 0;
    sub_track_ = 0;
  } else if (verb == "playlist_play") {
    // Resuming keeps played_, so the track goes on where it paused. Only a start from another
    // state goes through StartTrack, which sets the clock to zero.
    if (status_ == "paused") {
      status_ = "playing";
      out.push_back("playlist_play");
    } else if (status_ != "playing" && size > 0) {
      if (pointer_ < 1) pointer_ = 1;
      out.push_back("playlist_play");
      StartTrack(out);
    }
  } else if (verb == "playlist_pause") {
    if (status_ == "playing") {
      status_ = "paused";
      out.push_back("playlist_pause");
    } else if (status_ == "paused") {
      status_ = "playing";
      out.push_back("playlist_play");
    }
  } else if (verb == "playlist_stop") {
    if (status_ != "stopped") Stop(out);
  } else if (verb == "playlist_next" || verb == "playlist_prev") {
    if (Step(verb == "playlist_next" ? 1 : -1)) {
      // When not playing, the position moves without a report and the state stays as it is.
      if (status_ == "playing") StartTrack(out);
    } else if (status_ == "playing" || status_ == "paused") {
      Stop(out);
    }
  } else if (verb == "playlist_pointer") {
    if (const auto n = Number(argument); n && *n >= 1 && *n <= size) {
      pointer_ = *n;
      sub_track_ = 0;
      out.push_back("playlist_play");
      StartTrack(out);
    }
  } else if (verb == "playlist_size") {
    out.push_back(SizeNotification());
  } else if (verb == "playlist_getpointer") {
    out.push_back("playlist_pointer[" + std::to_string(pointer_) + "]");
  } else if (verb == "playlist_getitem") {
    if (const auto n = Number(argument); n && *n >= 1 && *n <= size) out.push_back(ItemNotification(*n));
  } else if (verb == "playlist_getfilename") {
    out.push_back("playlist_filename[" + playlist_file_.native() + "]");
  } else if (verb == "playlist_delete") {
    if (const auto n = Number(argument); n && *n >= 1 && *n <= size) {
      entries_.erase(entries_.begin() + (*n - 1));
      const bool current = *n == pointer_;
      // Removing an entry ahead of the current one shifts the current one up, so the pointer
      // follows it.
      if (*n < pointer_) --pointer_;
      if (current) {
        sub_track_ = 0;
        // After the current entry is removed, the next one has taken its number. If it was the
        // last, as 3 of 3, the pointer falls back to 2, and removing the only entry gives 0.
        pointer_ = std::min(pointer_, static_cast<int>(entries_.size()));
        if (pointer_ == 0) {
          if (status_ == "playing" || status_ == "paused") Stop(out);
        } else if (status_ == "playing") {
          StartTrack(out);
        }
      }
    }
  } else if (verb == "playlist_insert") {
    Insert(argument);
  } else if (verb == "playlist_explode") {
    Explode();
  } else if (verb == "playlist_condense") {
    Condense();
  } else if (verb == "playlist_shuffle") {
    if (pointer_ >= 1 && pointer_ <= size) {
      const Entry current = entries_[static_cast<std::size_t>(pointer_ - 1)];
      std::shuffle(entries_.begin(), entries_.end(), std::mt19937{std::random_device{}()});
      // The current entry is looked up by value after the shuffle so that the pointer follows it;
      // among equal entries the first one is taken.
      const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.cdjid == current.cdjid && e.track == current.track;
      });
      pointer_ = static_cast<int>(at - entries_.begin()) + 1;
    }
  } else if (verb == "playlist_mode") {
    mode_ = argument;
    // Only an empty playlist is filled from the search results; existing entries are kept.
    if (mode_ == "random" && entries_.empty() && !search_list_.empty()) {
      for (const TrackInfo& track : search_list_) entries_.push_back({track.cdjid, track.track});
      pointer_ = 1;
      sub_track_ = 0;
    }
  } else if (verb == "playlist_loop") {
    loop_ = !loop_;
  } else if (verb == "playlist_preview") {
    preview_ = !preview_;
  } else if (verb == "search_mode") {
    search_mode_ = argument;
  } else if (verb == "search") {
    search_list_ = library_.Search(search_mode_, argument);
    // The search list is cut to the playlist's capacity, so copying it into an empty playlist
    // cannot exceed that limit.
    if (search_list_.size() > kCapacity) search_list_.resize(kCapacity);
    out.push_back("searchlist_size[" + std::to_string(search_list_.size()) + "," + std::to_string(kCapacity) + "]");
  } else if (verb == "searchlist_getitem") {
    if (const auto n = Number(argument); n && *n >= 1 && *n <= static_cast<int>(search_list_.size())) {
      const TrackInfo& track = search_list_[static_cast<std::size_t>(*n - 1)];
      out.push_back("searchlist_item[" +
                    ItemList({std::to_string(*n), track.album, track.artist, track.title,
                              MinutesSeconds(track.seconds), track.path, track.cdjid, std::to_string(track.track)}) +
                    "]");
    }
  } else if (verb == "vol+") {
    volume_ = std::min(100, volume_ + 5);
  } else if (verb == "vol-") {
    volume_ = std::max(0, volume_ - 5);
  } else if (verb == "mute") {
    muted_ = !muted_;
  } else if (verb == "sleep") {
    status_ = "sleeping";
    played_ = std::chrono::milliseconds(0);
  } else if (verb == "awaken") {
    if (status_ == "sleeping") status_ = "stopped";
    out.push_back("state[" + status_ + "]");
  } else if (verb == "exit") {
    out.push_back("shutdown");
    exit_requested_ = true;
  }
  // playlist_alternate and playlist_optimize order a changer's discs; a
  // library of files has none, so they change nothing.
  return out;
}

Jukebox::Lines Jukebox::Tick(std::chrono::milliseconds elapsed) {
  Lines out;
  if (status_ != "playing") return out;
  // Whole seconds are compared before and after the step: going from 2900 ms to 3100 ms reports
  // "0:03". A step across several seconds still gives one report, with the latest time.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(played_);
  played_ += elapsed;
  const auto after = std::chrono::duration_cast<std::chrono::seconds>(played_);
  const TrackInfo* track = Current();
  // A track with length 0 never ends by itself. Time beyond the end is not carried over, since
  // StartTrack and Stop set the clock to zero, so one call moves on by at most one track.
  if (track != nullptr && track->seconds > 0 && played_ >= std::chrono::seconds(track->seconds)) {
    if (Step(1)) {
      StartTrack(out);
    } else {
      Stop(out);
    }
    return out;
  }
  if (notify_time_ && after > before) out.push_back("time[" + MinutesSeconds(static_cast<int>(after.count())) + "]");
  return out;
}

}  // namespace kvo::jukebox_standin
