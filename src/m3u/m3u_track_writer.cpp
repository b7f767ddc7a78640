#include "m3u/m3u_track_writer.h"

#include <ostream>

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/db/database.h"

namespace kvo::m3u {

std::int32_t TrackLength(const db::Value& minutes, const db::Value& seconds) {
  if (minutes.IsNull() || seconds.IsNull()) return kUnknownLength;
  const double length = BankersRound(minutes.AsDouble()) * 60 + BankersRound(seconds.AsDouble());
  if (length <= 0) return kUnknownLength;
  // The length is a 16-bit number: a longer one overflows.
  if (length > 32767) throw VbError(kErrOverflow, "Overflow");
  return static_cast<std::int32_t>(length);
}

void WriteM3uHeader(std::ostream& out) { out << kM3uHeader << '\n'; }

bool WriteM3uTrack(db::Database& db, std::ostream& out, std::string_view cdjid, std::int64_t track) {
  db::Statement query = db.Prepare(
      "SELECT Title, Artist, Minutes, Seconds, SoundFile FROM Tracks WHERE CDJID = ? COLLATE NOCASE AND Track = ?");
  query.BindAll(cdjid, static_cast<long long>(track));
  if (!query.Step()) return false;
  const std::string sound_file = query.GetText(4);
  if (sound_file.empty()) return false;
  const std::int32_t length = TrackLength(query.GetValue(2), query.GetValue(3));
  out << "#EXTINF:" << length << ',' << query.GetText(1) << " - " << query.GetText(0) << '\n'
      << sound_file << '\n';
  return true;
}

}  // namespace kvo::m3u
