/*
 * Turns status records into text joined by a separator and back, and stores records as they
 * arrive. The builders and parsers must agree on field order and count, as fields are known by
 * place alone. Nothing escapes a separator inside a field, so one there would shift the fields
 * after it. A parser gives nothing when the shape does not fit.
 */
#include "players/status_records.h"

#include "common/text.h"
#include "players/playlist_status.h"

namespace kvo {
namespace {

// The length is given because a lone character has no terminator to end the view.
const std::string_view kSeparator(&kRecordSeparator, 1);

// Appends a separator and the field.
void AddField(std::string& record, std::string_view field) {
  record += kRecordSeparator;
  record += field;
}

}  // namespace

std::string BuildPlayerInfo(const PlayerInfoRecord& record) {
  // The status goes in without a separator before it, so this record has no empty first field,
  // unlike the track and playlist records.
  std::string text = record.status;
  AddField(text, record.position);
  AddField(text, record.length);
  return text;
}

std::optional<PlayerInfoRecord> ParsePlayerInfo(std::string_view text) {
  std::vector<std::string> fields = Split(text, kSeparator);
  if (fields.size() != 3) return std::nullopt;
  return PlayerInfoRecord{std::move(fields[0]), std::move(fields[1]), std::move(fields[2])};
}

// A number of separators parts one more field than that, hence the minus one.
std::string EmptyCurrentTrackRecord() { return std::string(kCurrentTrackFieldCount - 1, kRecordSeparator); }

std::string BuildCurrentTrack(const CurrentTrackRecord& r) {
  std::string text;
  for (const std::string* field : {&r.cdjid, &r.track_num, &r.calc_meta, &r.artist, &r.album, &r.track,
                                   &r.track_time, &r.time_left, &r.cover}) {
    AddField(text, *field);
  }
  return text;
}

std::optional<CurrentTrackRecord> ParseCurrentTrack(std::string_view text) {
  std::vector<std::string> f = Split(text, kSeparator);
  // BuildCurrentTrack puts a separator before each of its nine fields, so its text splits into
  // ten, the first empty.
  if (f.size() != kCurrentTrackFieldCount || !f[0].empty()) return std::nullopt;
  return CurrentTrackRecord{std::move(f[1]), std::move(f[2]), std::move(f[3]), std::move(f[4]), std::move(f[5]),
                            std::move(f[6]), std::move(f[7]), std::move(f[8]), std::move(f[9])};
}

std::string EmptyPlaylistRecord() { return std::string(10, kRecordSeparator); }

std::string BuildPlaylist(const PlaylistRecord& r) {
  std::string text;
  AddField(text, kStartOfPlaylist);
  for (const std::string* field : {&r.full_filename, &r.filename, &r.cur_position, &r.artist_next, &r.artist_prev,
                                   &r.album_next, &r.album_prev, &r.track_next, &r.track_prev, &r.position_next,
                                   &r.position_prev}) {
    AddField(text, *field);
  }
  for (const PlaylistItemFields& item : r.items) {
    for (const std::string* field : {&item.explode, &item.position, &item.artist, &item.album, &item.track}) {
      AddField(text, *field);
    }
  }
  AddField(text, kEndOfPlaylist);
  return text;
}

std::optional<PlaylistRecord> ParsePlaylist(std::string_view text) {
  std::vector<std::string> f = Split(text, kSeparator);
  if (f.size() < kPlaylistHeadFieldCount + 1) return std::nullopt;
  // The size check above keeps this unsigned subtraction from wrapping. A head of 13 fields, one
  // item of 5 and the end marker make 19, and 19 - 13 - 1 = 5 divides evenly.
  if ((f.size() - kPlaylistHeadFieldCount - 1) % kPlaylistItemFieldCount != 0) return std::nullopt;
  if (!f[0].empty() || f[1] != kStartOfPlaylist || f.back() != kEndOfPlaylist) return std::nullopt;
  PlaylistRecord r{std::move(f[2]), std::move(f[3]), std::move(f[4]), std::move(f[5]), std::move(f[6]), std::move(f[7]), std::move(f[8]), std::move(f[9]), std::move(f[10]), std::move(f[11]), std::move(f[12]), {}};
  // The bound leaves out the end marker: with 19 fields the item at 13 is read and the loop stops
  // at 18; with 14 there are no items.
  for (std::size_t i = kPlaylistHeadFieldCount; i + 1 < f.size(); i += kPlaylistItemFieldCount) {
    r.items.push_back(PlaylistItemFields{std::move(f[i]), std::move(f[i + 1]), std::move(f[i + 2]),
                                         std::move(f[i + 3]), std::move(f[i + 4])});
  }
  return r;
}

std::string FromTemplateForm(std::string_view text) {
  // The inner call runs first, so the end markers are gone before the field markers become
  // separators.
  return ReplaceAll(ReplaceAll(text, kSegmentEndMarker, ""), kFieldMarker, kSeparator);
}

void StoreReceivedRecord(std::string& stored, std::string_view received) {
  // The same-record marker stands for "unchanged" and is never stored itself; an empty text that
  // is not the marker does replace the stored one.
  if (received == kSameRecord) return;
  stored.assign(received);
}

void StoreReceivedRecord(PlaylistStatus& stored, std::string_view received) {
  // Tested before the object is built, so an unchanged playlist keeps its stored object.
  if (received == kSameRecord) return;
  stored = PlaylistStatus(std::string(received));
}

}  // namespace kvo
