#include "platform/media/media_playlist_file.h"

#include <fstream>

#include "common/cp1252.h"
#include "common/text.h"

namespace kvo::media {
namespace {

constexpr std::string_view kExtInf = "#EXTINF:";

// The seconds of an "#EXTINF:" field, 0 unless it is a plain number.
double Seconds(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return 0;
  std::size_t used = 0;
  try {
    const double seconds = std::stod(std::string(text), &used);
    return used == text.size() && seconds > 0 ? seconds : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

MediaItem NamedItem(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return MediaItem{std::string(name), std::string(path), 0};
}

std::vector<MediaItem> ReadPlaylistFile(const std::filesystem::path& file) {
  std::vector<MediaItem> items;
  std::ifstream in(file, std::ios::binary);
  if (!in) return items;
  std::string raw;
  double duration = 0;
  std::string title;
  while (std::getline(in, raw)) {
    const std::string line = DecodeTextLine(raw);
    if (line.rfind(kExtInf, 0) == 0) {
      const std::string_view info = std::string_view(line).substr(kExtInf.size());
      const std::size_t comma = info.find(',');
      duration = Seconds(info.substr(0, comma));
      title = comma == std::string_view::npos ? std::string() : std::string(Trim(info.substr(comma + 1)));
      continue;
    }
    const std::string_view path = Trim(line);
    if (path.empty() || path.front() == '#') continue;
    MediaItem item = NamedItem(path);
    if (!title.empty()) item.name = title;
    item.duration = duration;
    items.push_back(std::move(item));
    duration = 0;
    title.clear();
  }
  return items;
}

}  // namespace kvo::media
