#pragma once

// The .m3u playlist as the system writes it: the first line "#EXTM3U", then
// per track an "#EXTINF:<seconds>,<artist> - <title>" line and the line of
// its sound file, each line ended by "\n". Shared by every writer of .m3u
// files (the picker's save and the maintenance program's conversion, through
// the library's WriteTrackAsM3u).

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace kvo::m3u {

inline constexpr std::string_view kM3uHeader = "#EXTM3U";

// Writes the header line.
void WriteM3uHeader(std::ostream& out);

// Writes the two lines of one track.
void WriteM3uTrack(std::ostream& out, std::int32_t seconds, std::string_view artist, std::string_view title,
                   std::string_view sound_file);

}  // namespace kvo::m3u
