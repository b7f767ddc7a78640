#include "players/playlist_listing.h"

#include <vector>

#include "common/fast_string.h"
#include "common/text.h"

namespace kvo {
namespace {

constexpr std::string_view kNul("\0", 1);

}  // namespace

std::string ListingWithAlbum(std::string_view listing, std::int32_t id, const std::string& album) {
  // One entry per row: "", then per entry the flag, the ID, artist, album and title.
  std::vector<std::string> fields = Split(listing, kNul);
  const std::string wanted = std::to_string(id);
  for (std::size_t at = 1; at + 4 < fields.size(); at += 5) {
    if (fields[at + 1] == wanted) {
      fields[at + 3] = album;
      return Join(fields, kNul);
    }
  }
  return std::string(listing);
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
