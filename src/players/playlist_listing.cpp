#include "players/playlist_listing.h"

#include <algorithm>
#include <vector>

#include "common/fast_string.h"
#include "common/text.h"

namespace kvo {
namespace {

constexpr std::string_view kNul("\0", 1);

}  // namespace

void SetListingAlbum(std::string& listing, std::int32_t id, std::string_view album) {
  // "", then per entry NUL and five fields split by NUL: the flag, the ID,
  // artist, album and title.
  const std::string wanted = std::to_string(id);
  std::size_t field = 0;  // the number of the field that begins at `at`
  for (std::size_t at = 0; at <= listing.size();) {
    const std::size_t end = std::min(listing.find('\0', at), listing.size());
    // Field 2 of an entry (from 1: the flag) is its ID, field 4 its album.
    if (field % 5 == 2 && std::string_view(listing).substr(at, end - at) == wanted) {
      std::size_t album_at = end + 1;  // past the artist
      album_at = std::min(listing.find('\0', album_at), listing.size()) + 1;
      if (album_at > listing.size()) return;
      const std::size_t album_end = std::min(listing.find('\0', album_at), listing.size());
      listing.replace(album_at, album_end - album_at, album);
      return;
    }
    ++field;
    at = end + 1;
  }
}

std::string PlaylistRecordOf(const std::string& playlist_name, std::string_view next, std::string_view previous,
                             std::int32_t highest_id, const std::string& listing) {
  const std::vector<std::string> after = Split(next, kNul);
  const std::vector<std::string> before = Split(previous, kNul);
  const auto part = [](const std::vector<std::string>& info, std::size_t i) {
    return i < info.size() ? info[i] : std::string();
  };
  const std::string highest = std::to_string(highest_id);
  FastString builder;
  builder.Add(Join({"", "", "", playlist_name, "", part(after, 0), part(before, 0), "", "", part(after, 1),
                    part(before, 1), highest, highest},
                   kNul));
  builder.Add(listing);
  return builder.Value();
}

}  // namespace kvo
