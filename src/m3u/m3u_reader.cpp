#include "m3u/m3u_reader.h"

#include <array>
#include <fstream>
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

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts(1);
  for (const char c : path) {
    if (c == '/' || c == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The seconds of an "#EXTINF:<seconds>,<text>" line; "0" when it has none.
std::string ExtInfLength(std::string_view line) {
  const std::size_t comma = line.find(',', kExtInf.size());
  if (comma == std::string_view::npos) return "0";
  const std::string_view seconds = Trim(line.substr(kExtInf.size(), comma - kExtInf.size()));
  return IsNumeric(seconds) ? std::string(seconds) : "0";
}

class Reader {
 public:
  Reader(db::RecordSet& record_set, PlaylistDictionary& dictionary, const M3uReaderHooks& hooks)
      : record_set_(record_set), dictionary_(dictionary), hooks_(hooks) {}

  void ReadLine(const std::string& line) {
    if (IsPathLine(line)) {
      const std::int32_t id = next_id_++;  // every path line is one position of the player
      AddEntry(id, line);
      length_ = "0";
    } else if (line.starts_with(kExtInf)) {
      length_ = ExtInfLength(line);
    }
  }

  std::string Listing() const { return listing_.Value(); }

 private:
  static bool IsPathLine(std::string_view line) { return !Trim(line).empty() && line.front() != '#'; }

  void AddEntry(std::int32_t id, const std::string& line) {
    const std::vector<std::string> parts = SplitPath(line);
    if (parts.size() < 3) return;
    const std::string& artist = parts[parts.size() - 3];
    if (artist.empty()) return;
    const std::string& album = parts[parts.size() - 2];
    const std::string title = m3u::RemoveAllNoCase(m3u::RemoveAllNoCase(parts.back(), ".mp3"), artist + " - ");

    record_set_.AddNew();
    record_set_.Set("ID", id);
    record_set_.Set("Artist", artist);
    record_set_.Set("Track", title);
    record_set_.Set("Length", length_);
    record_set_.Set("Filename", std::string(Trim(line)));
    record_set_.Set("Populated", false);
    record_set_.Set("CDJID", "");
    record_set_.Set("Tracknum", "");
    record_set_.Set("Album", album);
    record_set_.Set("Cover", "");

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

    const std::string key = m3u::LeftChars(artist, kKeyPartLength) + " - " + m3u::LeftChars(album, kKeyPartLength) +
                            " - " + m3u::LeftChars(title, kKeyPartLength);
    if (dictionary_.contains(key)) {
      Log(kSource, "Duplicate Playlist Item " + key + " in Playlist");
    } else {
      if (hooks_.debug_mode) Log(kDebugSource, "Playlist Dictionary Entry " + key);
      dictionary_.emplace(key, id);
    }
  }

  std::string Clean(const std::string& name) const { return hooks_.no_nasties ? hooks_.no_nasties(name) : name; }

  void Log(std::string_view source, const std::string& message) const {
    if (hooks_.write_log) hooks_.write_log(source, message);
  }

  db::RecordSet& record_set_;
  PlaylistDictionary& dictionary_;
  const M3uReaderHooks& hooks_;
  FastString listing_;
  std::string length_ = "0";
  std::int32_t next_id_ = 0;
};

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
  RunTrapped([&] { CreatePlaylistRecordset(record_set, dictionary); },
             [&hooks](const std::exception& error) { LogError(hooks, " CreatePlaylistRecordset", error); });
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // byte-order mark

  Reader reader(record_set, dictionary, hooks);
  // Lines end at "\n"; a last line without one is read all the same.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string bytes(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    RunTrapped([&] { reader.ReadLine(DecodeTextLine(bytes)); },
               [&hooks](const std::exception& error) { LogError(hooks, kLoadError, error); });
  }
  return reader.Listing();
}

std::string LoadM3uPlaylist(const std::filesystem::path& file, db::RecordSet& record_set,
                            PlaylistDictionary& dictionary, const M3uReaderHooks& hooks) {
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) return {};

  std::ifstream in(file, std::ios::binary);
  std::string text;
  std::array<char, 65536> chunk{};
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) text.append(chunk.data(), in.gcount());
  // What was read before a failure is still loaded.
  std::string listing = ReadM3uPlaylist(text, record_set, dictionary, hooks);
  if (!in.is_open()) {
    LogError(hooks, kLoadError, std::runtime_error("cannot open " + file.native()));
    return {};
  }
  if (in.bad()) LogError(hooks, kLoadError, std::runtime_error("cannot read " + file.native()));
  return listing;
}

}  // namespace kvo
