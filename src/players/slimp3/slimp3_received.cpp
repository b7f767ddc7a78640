// The SliMP3 player: received messages, the playlist cache and its read-ahead.

#include "common/text.h"
#include "common/vb.h"
#include "m3u/m3u_text.h"
#include "platform/xap/xap_message.h"
#include "players/slimp3/slimp3_player.h"

namespace kvo {
namespace {

// Takes in the gateway's messages and keeps what they say. ReceiveMessage sorts them by class:
// track events and answers to queries both write reported_, which the next poll publishes, and
// playlist answers also fill cache_. Index and track count messages can send new queries, whose
// answers come back through the same path, so the cache grows message by message. Artists should
// be known before titles, because the stored artist is what gets cut out of a title.
constexpr std::size_t kCacheTextLength = 255;
constexpr long long kMostItemsAhead = 100;

bool Known(const std::string& value) { return value != xap::kUnknown; }

// A received title without its artist: every "<artist> - " removed, letter
// case ignored. An empty artist removes nothing.
std::string WithoutArtist(const std::string& title, const std::string& artist) {
  // An empty artist would otherwise make the search text " - " and strip that from ordinary
  // titles.
  if (artist.empty()) return title;
  return m3u::RemoveAllNoCase(title, artist + " - ");
}

// A received number as a whole number; throws kErrOverflow beyond 32 bits.
std::int32_t WholeNumber(const std::string& text) { return ToLong(Variant(Val(text))); }

std::string CacheText(const std::string& text) { return m3u::LeftChars(text, kCacheTextLength); }

}  // namespace

void SliMP3::CreatePlaylistRecordset() {
  Trapped(Name() + " CreatePlaylistRecordset", [&] {
    cache_.clear();
    highest_cached_index_ = -1;
    playlist_changed_ = false;
  });
}

// Asks for the items from `start` to the end of the playlist, 101 at most, with three messages
// each. With start 5 and 300 tracks, last is first 299, then cut to 105, so items 5 to 105 are
// asked for.
void SliMP3::LoadSlimPlaylist(const std::string& start) {
  Trapped(Name() + " LoadSlimPlaylist ", [&] {
    const std::int32_t first = WholeNumber(start);
    // Indexes count from 0, so the last item is one below the track count.
    long long last = ToLong(Variant(Val(reported_.tracks) - 1));
    if (last - first > kMostItemsAhead) last = first + kMostItemsAhead;
    for (long long i = first; i <= last; ++i) QueryNextTrack(std::to_string(i));
  });
}

// Asks for the item after the highest one cached, not the one after `index`. With 300 tracks,
// index 10 and 105 as the highest cached, 300 exceeds 110 and item 106 is requested.
void SliMP3::ReadAhead(const std::string& index, bool only_below_tracks) {
  const double tracks = Val(reported_.tracks);
  if (!(tracks > Val(index) + kMostItemsAhead)) return;
  if (only_below_tracks && !(tracks > highest_cached_index_)) return;
  QueryNextTrack(std::to_string(static_cast<long long>(highest_cached_index_) + 1));
}

void SliMP3::ReceiveMessage(const xap::Message& msg) {
  if (msg.CompareClass("xAP-Audio.Playlist.Event")) {
    ReceiveTrackEvent(msg);
  } else if (msg.CompareClass("xAP-Audio.Query")) {
    ReceiveAnswer(msg);
  }
}

void SliMP3::ReceiveTrackEvent(const xap::Message& msg) {
  const std::string trap = Name() + " ReceiveMessage";
  // Each item has its own trap, so one that fails does not hold back the others. A value of
  // kUnknown leaves the field as it was.
  const auto item = [&](const char* name, const std::function<void(const std::string&)>& apply) {
    Trapped(trap, [&] {
      const std::string value = msg.GetItem("Now.Playing", name);
      if (Known(value)) apply(value);
    });
  };
  // Artist must come before Title, which is stripped of the artist just stored; in the other order
  // the previous track's artist would be used.
  item("Artist", [&](const std::string& v) { reported_.artist = v; });
  item("Title", [&](const std::string& v) { reported_.title = WithoutArtist(v, reported_.artist); });
  item("Album", [&](const std::string& v) { reported_.album = v; });
  item("Path", [&](const std::string& v) { reported_.path = v; });
  item("Duration", [&](const std::string& v) { reported_.duration = v; });
  item("Index", [&](const std::string& v) {
    reported_.index = v;
    ReadAhead(v, false);  // with the track count from before this message
  });
  item("Tracks", [&](const std::string& v) {
    reported_.tracks = v;
    SendXap("xAP-Audio.Query", "Audio.Query", "Query=volume");
  });
}

void SliMP3::ReceiveAnswer(const xap::Message& msg) {
  const std::string trap = Name() + " ReceiveMessage";
  Trapped(trap, [&] {
    // Only the first section with a known Query is used. The section names tell an answer from the
    // queries this player sends, which have the same class but other sections. Answers without a
    // branch, such as sleep and time, are dropped.
    if (const std::string q = msg.GetItem("Audio.Notification", "Query"); Known(q)) {
      const std::string v = msg.GetItem("Audio.Notification", "Status");
      if (!Known(v)) return;
      const std::string query = ToLowerAscii(q);
      if (query == "mode") {
        // The gateway's words become the status words of the poll: "play" gives "playing". The
        // comparison is case-sensitive, and another word is kept as it came.
        reported_.mode = v == "play" ? "playing" : v == "stop" ? "stopped"
                                               : v == "pause"  ? "paused"
                                                               : v;
      } else if (query == "volume") {
        volume_text_ = v;
      }
    } else if (const std::string q = msg.GetItem("Track.Notification", "Query"); Known(q)) {
      const std::string v = msg.GetItem("Track.Notification", "Status");
      if (!Known(v)) return;
      const std::string query = ToLowerAscii(q);
      if (query == "artist")
        reported_.artist = v;
      else if (query == "album")
        reported_.album = v;
      else if (query == "title")
        reported_.title = WithoutArtist(v, reported_.artist);
      else if (query == "duration")
        reported_.duration = v;
    } else if (const std::string q = msg.GetItem("Playlist.Notification", "Query"); Known(q)) {
      ReceivePlaylistAnswer(ToLowerAscii(q), msg.GetItem("Playlist.Notification", "Status"),
                            msg.GetItem("Playlist.Notification", "Index"));
    }
  });
}

void SliMP3::ReceivePlaylistAnswer(const std::string& query, const std::string& value, const std::string& index) {
  const std::string trap = Name() + " ReceiveMessage";
  // This answer carries its number in the Index item, not in Status, so it is handled before the
  // check of `value`.
  if (query == "index") {
    if (!Known(index)) return;
    reported_.index = index;
    Trapped(trap, [&] { ReadAhead(index, true); });
    return;
  }
  if (!Known(value)) return;
  if (query == "artist" || query == "album" || query == "title") {
    if (!Known(index)) return;
    // Details of the current item also refresh the reported state. The indexes are compared as
    // text, so "5" and "05" would differ.
    if (index == reported_.index) {
      if (query == "artist")
        reported_.artist = value;
      else if (query == "album")
        reported_.album = value;
      else
        reported_.title = WithoutArtist(value, reported_.artist);
    }
    Trapped(trap, [&] { CacheDetail(query, value, index); });
  } else if (query == "duration") {
    reported_.duration = value;
  } else if (query == "path") {
    reported_.path = value;
  } else if (query == "tracks") {
    reported_.tracks = value;
    // Each track count answer starts a fresh load from the reported index, whether or not those
    // items are cached.
    LoadSlimPlaylist(reported_.index);
  }
}

void SliMP3::CacheDetail(const std::string& query, const std::string& value, const std::string& index) {
  auto row = cache_.find(index);
  if (row == cache_.end()) {
    row = cache_.emplace(index, CacheRow{}).first;
    // The highest index is kept as a number because the map sorts its keys as text, where "99"
    // comes after "100".
    if (Val(index) > highest_cached_index_) highest_cached_index_ = WholeNumber(index);
  }
  if (query == "artist")
    row->second.artist = CacheText(value);
  else if (query == "album")
    row->second.album = CacheText(value);
  else
    row->second.track = CacheText(WithoutArtist(value, row->second.artist));
  // Makes the next GetPlaylistStatus build the listing again, even if the text stored was the
  // same.
  playlist_changed_ = true;
}

}  // namespace kvo
