#pragma once

// The playlist record of the players that keep their loaded playlist as the
// .m3u reader's record set and listing (Winamp, the media player).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/field_text.h"
#include "players/playlist_status.h"

namespace kvo {

// The reader's listing ("", then per entry the flag, the ID, artist, album
// and title, split by NUL, the IDs ascending) as fields read in place.
std::shared_ptr<const FieldText> ListingOf(std::string listing);

// The listing with the album of entry `id` replaced: `listing` itself when
// it has no entry of that ID or that entry already names the album. The
// entry is found by halving; the new listing is one copy of the old.
std::shared_ptr<const FieldText> WithListingAlbum(const std::shared_ptr<const FieldText>& listing, std::int32_t id,
                                                  std::string_view album);

// The playlist record: empty fields 0 to 2, the playlist name, an empty
// field, the artists of the next and previous items, two empty albums, the
// titles of the next and previous items, the last ID twice, then the
// listing, which the record shares. `next` and `previous` are "artist NUL
// title" (a lone NUL: none).
PlaylistStatus PlaylistRecordOf(const std::string& playlist_name, std::string_view next, std::string_view previous,
                                std::int32_t highest_id, std::shared_ptr<const FieldText> listing);

}  // namespace kvo
