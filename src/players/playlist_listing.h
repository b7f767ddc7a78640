#pragma once

// The playlist record of the players that keep their loaded playlist as the
// .m3u reader's record set and listing (Winamp, the media player).

#include <cstdint>
#include <string>
#include <string_view>

namespace kvo {

// Replaces the album field of entry `id` of the listing, in place, in one
// pass that copies nothing before it; unchanged when the listing has no
// entry of that ID.
void SetListingAlbum(std::string& listing, std::int32_t id, std::string_view album);

// The playlist record: empty fields 0 to 2, the playlist name, an empty
// field, the artists of the next and previous items, two empty albums, the
// titles of the next and previous items, the last ID twice, then the
// listing. `next` and `previous` are "artist NUL title" (a lone NUL: none).
std::string PlaylistRecordOf(const std::string& playlist_name, std::string_view next, std::string_view previous,
                             std::int32_t highest_id, const std::string& listing);

}  // namespace kvo
