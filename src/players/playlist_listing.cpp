/*
 * Reads and edits a playlist listing kept as one separated text, and builds the status record that
 * carries it. WithListingAlbum finds its entry through EntryId and swaps one field;
 * PlaylistRecordOf puts the neighbouring items in front of the listing. Listings are shared as
 * const, so an edit yields a new object and holders of the old one see no change.
 */
#include "players/playlist_listing.h"

#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "common/text.h"
#include "players/status_records.h"

namespace kvo {
namespace {

// The explicit length matters: built from "\0" alone, the view would be empty.
constexpr std::string_view kNul("\0", 1);

// The fields of an entry after the listing's first, empty field.
constexpr std::size_t kEntryFields = 5;
constexpr std::size_t kIdField = 1;
constexpr std::size_t kAlbumField = 3;

// The ID of entry `entry`; none when the field is no number.
std::optional<std::int64_t> EntryId(const FieldText& listing, std::size_t entry) {
  // The leading 1 skips the empty first field: entry 2 has its ID in field 1 + 2 * 5 + 1 = 12.
  const std::string_view field = listing.Field(1 + entry * kEntryFields + kIdField);
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), id);
  // The whole field must be digits: "12a" stops early and counts as no number, as does an empty
  // field.
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return id;
}

}  // namespace

std::shared_ptr<const FieldText> ListingOf(std::string listing) {
  return std::make_shared<const FieldText>(std::move(listing), kRecordSeparator);
}

std::shared_ptr<const FieldText> WithListingAlbum(const std::shared_ptr<const FieldText>& listing, std::int32_t id,
                                                  std::string_view album) {
  const std::size_t entries = (listing->Count() - 1) / kEntryFields;
  std::size_t low = 0;
  std::size_t high = entries;
  // Entries below `low` have smaller IDs and those from `high` on have `id` or larger, so the
  // search ends on the first entry not below `id`.
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::optional<std::int64_t> at = EntryId(*listing, middle);
    if (!at) return listing;  // not the reader's listing
    if (*at < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // The bound is tested first because `low` equals `entries` when every ID is smaller.
  if (low == entries || EntryId(*listing, low) != id) return listing;
  const std::size_t field = 1 + low * kEntryFields + kAlbumField;
  if (listing->Field(field) == album) return listing;
  return std::make_shared<const FieldText>(listing->WithField(field, album));
}

PlaylistStatus PlaylistRecordOf(const std::string& playlist_name, std::string_view next, std::string_view previous,
                                std::int32_t highest_id, std::shared_ptr<const FieldText> listing) {
  const std::vector<std::string> after = Split(next, kNul);
  const std::vector<std::string> before = Split(previous, kNul);
  const auto part = [](const std::vector<std::string>& info, std::size_t i) {
    return i < info.size() ? info[i] : std::string();
  };
  const std::string highest = std::to_string(highest_id);
  // A `next` of artist and title fills fields 5 and 9, `previous` fields 6 and 10.
  return PlaylistStatus(Join({"", "", "", playlist_name, "", part(after, 0), part(before, 0), "", "", part(after, 1),
                              part(before, 1), highest, highest},
                             kNul),
                        std::move(listing));
}

}  // namespace kvo
