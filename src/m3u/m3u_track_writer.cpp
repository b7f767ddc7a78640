/*
 * Writes the header and the track lines of an .m3u playlist to a stream the caller owns, ending
 * lines with "\n" instead of std::endl so that none forces a flush.
 */
#include "m3u/m3u_track_writer.h"

#include <ostream>

namespace kvo::m3u {

void WriteM3uHeader(std::ostream& out) { out << kM3uHeader << '\n'; }

void WriteM3uTrack(std::ostream& out, std::int32_t seconds, std::string_view artist, std::string_view title,
                   std::string_view sound_file) {
  out << "#EXTINF:" << seconds << ',' << artist << " - " << title << '\n'
      << sound_file << '\n';
}

}  // namespace kvo::m3u
