/*
 * Turns the text of an .m3u playlist into a record set, a dictionary of entry keys and a listing.
 * ReadM3uPlaylist empties both outputs, then cuts the text into lines and gives each one, decoded,
 * to a single Reader. The Reader carries the next ID and the last "#EXTINF:" length from line to
 * line. A path with enough folder levels becomes a row first, then a piece of the listing, then a
 * dictionary key. Each line runs in a trap of its own, so a trapped failure costs that line and
 * not the rest.
 */
#include "m3u/m3u_reader.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "common/cp1252.h"
#include "common/fast_string.h"
#include "common/text.h"
#include "common/trap.h"
#include "common/vb.h"
#include "m3u/m3u_text.h"

namespace kvo {
namespace {

constexpr std::string_view kSource = "kvoMusic";
constexpr std::string_view kDebugSource = "kvoMusic Debug";
constexpr std::string_view kExtInf = "#EXTINF:";
constexpr std::size_t kKeyPartLength = 30;
constexpr char kNul = '\0';
constexpr std::string_view kLoadError = " LoadM3uPlaylist 0";
constexpr std::size_t kLinesBetweenStopLooks = 1024;

// The last three parts of a path split at "/" or "\\" (the folder two
// levels above the file, the folder above it, the file); none when the path
// has fewer than three parts.
struct LastParts {
  // These are views into the path that was split, so they must not outlive it.
  std::string_view artist, album, file;
};
// Works from the end backwards. For "D:\Abba\Gold\Song.mp3" the last separator stands before
// "Song.mp3", the second before "Gold" and the third before "Abba". With only two separators, as
// in "Abba/Gold/Song.mp3", the artist starts at 0.
std::optional<LastParts> LastThreeParts(std::string_view path) {
  constexpr std::string_view kSeparators = "/\\";
  const std::size_t last = path.find_last_of(kSeparators);
  // With the only separator at 0, last - 1 would wrap round to the largest size and search the
  // whole path again.
  if (last == std::string_view::npos || last == 0) return std::nullopt;
  const std::size_t second = path.find_last_of(kSeparators, last - 1);
  if (second == std::string_view::npos) return std::nullopt;
  // The same wrap is avoided here. "/Gold/Song.mp3" has its second separator at 0, which gives an
  // empty artist that AddEntry turns away.
  const std::size_t third = second == 0 ? std::string_view::npos : path.find_last_of(kSeparators, second - 1);
  const std::size_t artist_start = third == std::string_view::npos ? 0 : third + 1;
  return LastParts{path.substr(artist_start, second - artist_start), path.substr(second + 1, last - second - 1),
                   path.substr(last + 1)};
}

// The seconds of an "#EXTINF:<seconds>,<text>" line; "0" when it has none.
std::string ExtInfLength(std::string_view line) {
  // The search starts behind the prefix: "#EXTINF:215,Abba - Song" gives "215". The number stays
  // text, as the Length field holds it.
  const std::size_t comma = line.find(',', kExtInf.size());
  if (comma == std::string_view::npos) return "0";
  const std::string_view seconds = Trim(line.substr(kExtInf.size(), comma - kExtInf.size()));
  return IsNumeric(seconds) ? std::string(seconds) : "0";
}

// Holds references to the record set, the dictionary and the hooks, so all three must outlive it.
// One Reader serves one playlist, since IDs and listing run on from line to line.
class Reader {
 public:
  Reader(db::RecordSet& record_set, PlaylistDictionary& dictionary, const M3uReaderHooks& hooks)
      : record_set_(record_set), dictionary_(dictionary), hooks_(hooks) {}

  void ReadLine(const std::string& line) {
    if (IsPathLine(line)) {
      // Taken before AddEntry, so a path that is turned away or fails still uses up its number.
      // The first path gets 0.
      const std::int32_t id = next_id_++;  // every path line is one position of the player
      AddEntry(id, line);
      // Without this, a next path that has no "#EXTINF:" line of its own would inherit this
      // length.
      length_.reset();
    } else if (line.starts_with(kExtInf)) {
      // Of several such lines before a path the last one counts; other "#" lines in between leave
      // the length alone.
      length_ = ExtInfLength(line);
    }
  }

  std::string Listing() const { return listing_.Value(); }

 private:
  // The blank test comes first because front() must not be called on an empty line.
  static bool IsPathLine(std::string_view line) { return !Trim(line).empty() && line.front() != '#'; }

  void AddEntry(std::int32_t id, const std::string& line) {
    const std::optional<LastParts> parts = LastThreeParts(line);
    if (!parts || parts->artist.empty()) return;
    const std::string artist(parts->artist);
    const std::string album(parts->album);
    // The order of the two removals is from the inside out: "Abba - Waterloo.mp3" becomes "Abba -
    // Waterloo", then "Waterloo".
    const std::string title = m3u::RemoveAllNoCase(m3u::RemoveAllNoCase(parts->file, ".mp3"), artist + " - ");

    // In the fields' order: ID, Populated, Artist, Album, Track, Tracknum,
    // Length, CDJID, Cover, Filename.
    record_set_.Append({db::Value(id), db::Value(false), db::Value(artist), db::Value(album), db::Value(title),
                        db::Value(std::string()), db::Value(length_.value_or("0")), db::Value(std::string()),
                        db::Value(std::string()), db::Value(std::string(Trim(line)))});

    // The row is appended before this point, so if that throws, neither listing nor dictionary
    // names the entry. Only the listing gets cleaned names; the row and the key keep them as read.
    listing_.Add(std::string(1, kNul));
    listing_.Add("0");
    listing_.Add(std::string(1, kNul));
    listing_.Add(id);
    listing_.Add(std::string(1, kNul));
    listing_.Add(Clean(artist));
    listing_.Add(std::string(1, kNul));
    listing_.Add(album);
    listing_.Add(std::string(1, kNul));
    listing_.Add(Clean(title));

    // Because of the cut, two titles that differ only after their 30th character share a key when
    // artist and album agree.
    std::string key = m3u::LeftChars(artist, kKeyPartLength);
    key += " - ";
    key += m3u::LeftChars(album, kKeyPartLength);
    key += " - ";
    key += m3u::LeftChars(title, kKeyPartLength);
    // A duplicate is only logged: its row and listing entry stay, and the dictionary keeps the
    // first ID.
    if (dictionary_.contains(key)) {
      Log(kSource, "Duplicate Playlist Item " + key + " in Playlist");
    } else {
      if (hooks_.debug_mode) Log(kDebugSource, "Playlist Dictionary Entry " + key);
      // The key is moved away here, so the trace line has to come before it.
      dictionary_.emplace(std::move(key), id);
    }
  }

  // Calling an empty std::function throws, hence the test.
  std::string Clean(const std::string& name) const { return hooks_.no_nasties ? hooks_.no_nasties(name) : name; }

  void Log(std::string_view source, const std::string& message) const {
    if (hooks_.write_log) hooks_.write_log(source, message);
  }

  db::RecordSet& record_set_;
  PlaylistDictionary& dictionary_;
  const M3uReaderHooks& hooks_;
  FastString listing_;
  // The seconds of the "#EXTINF:" line before the next path; none: "0".
  std::optional<std::string> length_;
  std::int32_t next_id_ = 0;
};

// An exception leaving a noexcept function ends the program, so whatever the log hook throws is
// swallowed here.
void LogError(const M3uReaderHooks& hooks, std::string_view message, const std::exception& error) noexcept {
  if (!hooks.log_error) return;
  try {
    hooks.log_error(message, error);
  } catch (...) {
    // A failing log must not take the reader down.
  }
}

}  // namespace

db::RecordSet NewPlaylistRecordSet() {
  // Reader::AddEntry appends its values by position, so a field added or moved here must be added
  // or moved there too.
  std::vector<db::FieldDef> fields{{"ID", db::FieldType::kInteger, 0}, {"Populated", db::FieldType::kBoolean, 0}};
  for (const char* name : {"Artist", "Album", "Track", "Tracknum", "Length", "CDJID", "Cover", "Filename"}) {
    fields.push_back({name, db::FieldType::kText, 255});
  }
  return db::RecordSet(std::move(fields));
}

void CreatePlaylistRecordset(db::RecordSet& record_set, PlaylistDictionary& dictionary) {
  dictionary.clear();
  record_set = NewPlaylistRecordSet();
}

std::string ReadM3uPlaylist(std::string_view text, db::RecordSet& record_set, PlaylistDictionary& dictionary,
                            const M3uReaderHooks& hooks) {
  // Trapped apart from the lines, so a failure here is logged under its own message and the
  // reading still starts.
  RunTrapped([&] { CreatePlaylistRecordset(record_set, dictionary); },
             [&hooks](const std::exception& error) { LogError(hooks, " CreatePlaylistRecordset", error); });
  // Left in place, the mark would hide the "#" of a first line "#EXTM3U", which would then pass
  // for a path and take ID 0.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // byte-order mark

  Reader reader(record_set, dictionary, hooks);
  // Lines end at "\n"; a last line without one is read all the same.
  for (std::size_t line = 0; !text.empty(); ++line) {
    if (line % kLinesBetweenStopLooks == 0 && hooks.stopped && hooks.stopped()) break;
    const std::size_t end = text.find('\n');
    const std::string bytes(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    RunTrapped([&] { reader.ReadLine(DecodeTextLine(bytes)); },
               [&hooks](const std::exception& error) { LogError(hooks, kLoadError, error); });
  }
  return reader.Listing();
}

}  // namespace kvo
