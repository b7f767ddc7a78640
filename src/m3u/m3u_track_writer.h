#pragma once

// The .m3u playlist as the system writes it: the first line "#EXTM3U", then
// per track an "#EXTINF:<seconds>,<artist> - <title>" line and the line of
// its sound file, each line ended by "\n". Shared by every writer of .m3u
// files (the picker's save and the maintenance program's conversion).

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kvo::db {
class Database;
class Value;
}  // namespace kvo::db

namespace kvo::m3u {

inline constexpr std::string_view kM3uHeader = "#EXTM3U";
// The length written for a track whose length is unknown.
inline constexpr std::int32_t kUnknownLength = 360;

// The seconds of a library track from its Minutes and Seconds (halves round
// to even): Minutes x 60 + Seconds when that is above 0; kUnknownLength when
// either is null or the sum is not above 0.
// Throws VbError (overflow) for a length above 32767 seconds.
std::int32_t TrackLength(const db::Value& minutes, const db::Value& seconds);

// Writes the header line.
void WriteM3uHeader(std::ostream& out);

// Writes the two lines of the first Tracks row of album `cdjid` whose Track is
// `track` (a bound parameter; CDJID compared without letter case). Writes
// nothing and returns false when there is no such row or it has no sound
// file. Throws DbError on a failing query, VbError for an overflowing length;
// nothing is written then.
bool WriteM3uTrack(db::Database& db, std::ostream& out, std::string_view cdjid, std::int64_t track);

}  // namespace kvo::m3u
