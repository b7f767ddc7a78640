/*
 * Turns playlist text into media items in one pass. ReadPlaylistFile fetches the whole file and
 * hands it to ReadPlaylistText, which holds the duration and title of an "#EXTINF:" line until the
 * next path line uses them up. Paths without a title get their name from NamedItem.
 */
#include "platform/media/media_playlist_file.h"

#include <algorithm>
#include <charconv>

#include "common/cp1252.h"
#include "common/playlist_file.h"
#include "common/text.h"
#include "common/vb_error.h"

namespace kvo::media {
namespace {

constexpr std::string_view kExtInf = "#EXTINF:";

// The seconds of an "#EXTINF:" field, 0 unless it is a plain number.
double Seconds(std::string_view text) {
  text = Trim(text);
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole trimmed field must parse: "12.5" gives 12.5, while "12s" and "-1" give 0, which
  // means not known.
  return error == std::errc() && end == text.data() + text.size() && seconds > 0 ? seconds : 0;
}

// The file whole, as a load reads it; nothing when it cannot be read.
std::shared_ptr<const std::string> WholeFile(const std::filesystem::path& file) {
  try {
    return PlaylistFile::Open(file)->Whole();
  } catch (const VbError&) {
    return std::make_shared<const std::string>();
  }
}

}  // namespace

MediaItem NamedItem(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  // Only the last dot counts, and a leading one does not: "a.b.mp3" gives "a.b", ".mp3" stays
  // whole.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return MediaItem{std::string(name), std::string(path), 0};
}

std::vector<MediaItem> ReadPlaylistFile(const std::filesystem::path& file) {
  return ReadPlaylistText(*WholeFile(file));
}

std::vector<MediaItem> ReadPlaylistText(std::string_view whole) {
  std::vector<MediaItem> items;
  items.reserve(static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n')) / 2 + 1);
  double duration = 0;
  std::string title;
  std::string decoded;
  for (std::string_view rest = whole; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    // The last line may lack a line break; end + 1 would then pass the end of the text.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!IsAscii(line)) {
      // The line becomes a view of this buffer, which therefore lives outside the loop body.
      decoded = DecodeTextLine(line);
      line = decoded;
    }
    if (line.starts_with(kExtInf)) {
      const std::string_view info = line.substr(kExtInf.size());
      const std::size_t comma = info.find(',');
      duration = Seconds(info.substr(0, comma));
      title = comma == std::string_view::npos ? std::string() : std::string(Trim(info.substr(comma + 1)));
      // Blank lines and other "#" lines leave the pending values alone; a second "#EXTINF:" line
      // replaces them.
      continue;
    }
    const std::string_view path = Trim(line);
    if (path.empty() || path.front() == '#') continue;
    if (title.empty()) {
      items.push_back(NamedItem(path));
    } else {
      items.push_back(MediaItem{std::move(title), std::string(path), 0});
    }
    items.back().duration = duration;
    duration = 0;
    // Without this reset the next path would inherit the values; a moved-from string is also not
    // guaranteed to be empty.
    title.clear();
  }
  return items;
}

}  // namespace kvo::media
