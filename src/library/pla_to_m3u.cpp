#include "library/pla_to_m3u.h"

#include <vector>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "library/track_queries.h"
#include "m3u/m3u_track_writer.h"
#include "platform/db/database.h"

namespace kvo::library {
namespace {

constexpr std::string_view kWholeAlbum = "-1";

}  // namespace

void WritePlaAsM3u(db::Database& db, std::ostream& out, std::span<const std::string> entries,
                   const PlaStepRunner& run) {
  m3u::WriteM3uHeader(out);
  for (const std::string& entry : entries) {
    const std::vector<std::string> parts = Split(entry, " ");
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) continue;
    const std::string& cdjid = parts[0];
    std::vector<std::int64_t> tracks;
    if (parts[1] == kWholeAlbum) {
      run(PlaStep::kAlbumTracks, cdjid, 0, [&] { tracks = AlbumTrackNumbers(db, cdjid); });
    } else {
      run(PlaStep::kTrackNumber, cdjid, 0, [&] { tracks.push_back(std::int64_t{ToInteger(Variant(parts[1]))} + 1); });
    }
    for (const std::int64_t track : tracks) {
      run(PlaStep::kTrack, cdjid, track, [&] { m3u::WriteM3uTrack(db, out, cdjid, track); });
    }
  }
}

}  // namespace kvo::library
