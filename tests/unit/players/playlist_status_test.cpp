#include "players/playlist_status.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"
#include "players/playlist_listing.h"

namespace kvo {
namespace {

using namespace std::string_literals;

std::vector<std::string> Fields(const PlaylistStatus& record) {
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < record.FieldCount(); ++i) fields.emplace_back(record.Field(i));
  return fields;
}

std::vector<std::string> Split0(const std::string& text) { return Split(text, std::string_view("\0", 1)); }

// A record of a head and a shared listing reads as the one text it is sent
// as: its fields, its search (across the seam too), and nothing past its end.
TEST(PlaylistStatus, AHeadAndAListingReadAsOneText) {
  const std::string head = "\0\0\0Party\0\0A\0B\0\0\0T\0U\0002\0002"s;
  for (const std::string& listing : {""s, "\0000\0001\0Abba\0Gold\0SOS"s, "\0000\0001\0Abba\0Gold\0SOS\0000\0002\0Q\0J\0R"s}) {
    const PlaylistStatus record(head, ListingOf(listing));
    EXPECT_EQ(record.Text(), head + listing);
    EXPECT_EQ(Fields(record), Split0(head + listing));
    EXPECT_EQ(record.ToVariant(), Variant(head + listing));
    EXPECT_THROW((void)record.Field(record.FieldCount()), std::out_of_range);
    EXPECT_EQ(record.Contains("2\0000"s), !listing.empty());  // the head's end and the listing's start
    EXPECT_EQ(record.Contains("Abba\0Gold\0SOS"s), !listing.empty());
    EXPECT_TRUE(record.Contains("Party\0"s));
    EXPECT_FALSE(record.Contains("Abba\0Gold\0Gold"s));
  }
  // A record of one text, an empty one, and none (the member answers nothing).
  EXPECT_EQ(Fields(PlaylistStatus("a\0b"s)), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(PlaylistStatus(""s).empty());
  EXPECT_EQ(PlaylistStatus(""s).ToVariant(), Variant(""));
  EXPECT_TRUE(PlaylistStatus().IsNone());
  EXPECT_TRUE(PlaylistStatus().ToVariant().IsEmpty());
  EXPECT_THROW(PlaylistStatus("x", ListingOf("0\0001"s)), std::invalid_argument);
}

// A new track's album is written into a new listing, found by its ID; the
// listing records were given before stays as it was.
TEST(PlaylistStatus, AnAlbumChangedMakesANewListing) {
  // IDs 0, 2 and 5: a path without folders takes an ID and no entry.
  const auto listing = ListingOf("\0000\0000\0A\0Old\0T\0000\0002\0B\0Old\0U\0000\0005\0C\0Old\0V"s);
  const PlaylistStatus before("h", listing);
  for (const int id : {0, 2, 5}) {
    const auto changed = WithListingAlbum(listing, id, "New album");
    ASSERT_NE(changed, listing) << id;
    const std::vector<std::string> fields = Split0(changed->Text());
    for (int entry = 0; entry < 3; ++entry) {
      EXPECT_EQ(fields[1 + 5 * entry + 3], fields[1 + 5 * entry + 1] == std::to_string(id) ? "New album" : "Old");
    }
  }
  EXPECT_EQ(WithListingAlbum(listing, 1, "New album"), listing);  // no entry of that ID
  EXPECT_EQ(WithListingAlbum(listing, 6, "New album"), listing);
  EXPECT_EQ(WithListingAlbum(listing, 2, "Old"), listing);  // the album it names
  EXPECT_EQ(WithListingAlbum(ListingOf(""), 0, "New album")->Text(), "");
  EXPECT_EQ(before.Field(4), "Old");
}

}  // namespace
}  // namespace kvo
