#include "library/pla_to_m3u.h"

#include <vector>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "library/track_queries.h"
#include "m3u/m3u_track_writer.h"
#include "platform/db/database.h"

namespace kvo::library {
namespace {

constexpr std::string_view kWholeAlbum = "-1";

}  // namespace

std::int32_t TrackLength(const db::Value& minutes, const db::Value& seconds) {
  if (minutes.IsNull() || seconds.IsNull()) return kUnknownLength;
  const double length = BankersRound(minutes.AsDouble()) * 60 + BankersRound(seconds.AsDouble());
  if (length <= 0) return kUnknownLength;
  // The length is a 16-bit number: a longer one overflows.
  if (length > 32767) throw VbError(kErrOverflow, "Overflow");
  return static_cast<std::int32_t>(length);
}

bool WriteTrackAsM3u(db::Database& db, std::ostream& out, std::string_view cdjid, std::int64_t track) {
  db::Statement query = db.Prepare(
      "SELECT Title, Artist, Minutes, Seconds, SoundFile FROM Tracks WHERE CDJID = ? COLLATE NOCASE AND Track = ?");
  query.BindAll(cdjid, static_cast<long long>(track));
  if (!query.Step()) return false;
  const std::string sound_file = query.GetText(4);
  if (sound_file.empty()) return false;
  const std::int32_t length = TrackLength(query.GetValue(2), query.GetValue(3));
  m3u::WriteM3uTrack(out, length, query.GetText(1), query.GetText(0), sound_file);
  return true;
}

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
      run(PlaStep::kTrack, cdjid, track, [&] { WriteTrackAsM3u(db, out, cdjid, track); });
    }
  }
}

}  // namespace kvo::library
