/*
 * Fills a RequestContext with what the frame builders read, and holds the text helpers for it.
 * GetCurrentStatus works in order: the client's address leads to its screen and player, and the
 * player to the status snapshot, which is then split into single fields. Steps are trapped one by
 * one, so a later step may run on values an earlier one failed to set. The choice of player is
 * shared between requests through state.web.gClientPlayers. AlbumPlaylist works on the finished
 * snapshot and so must follow GetCurrentStatus.
 */
#include "web/request_status.h"

#include <algorithm>

#include "common/function_ref.h"
#include "common/text.h"
#include "common/vb.h"
#include "platform/host/host_application.h"
#include "players/cdj/jukebox_link.h"
#include "players/player.h"
#include "players/status_records.h"
#include "runtime/host_log.h"
#include "runtime/names/name_helpers.h"
#include "runtime/runtime_player_context.h"
#include "runtime/xap/runtime_xap.h"
#include "web/request_context.h"

namespace kvo::web {
namespace {

// The fields of the ClientAction state that the pages read (the Monitor's nine).
constexpr std::size_t kClientFieldsRead = 9;

// Split's fields, into `most` fields at most: the last holds the rest of the
// text, unsplit.
std::vector<std::string> SplitAtMost(std::string_view text, char separator, std::size_t most) {
  std::vector<std::string> fields;
  // Stops one field short of the limit, leaving room for the rest: "a~b~c" with a limit of 2 gives
  // "a" and "b~c". An empty text gives one empty field.
  for (std::size_t at = text.find(separator); at != std::string_view::npos && fields.size() + 1 < most;
       at = text.find(separator)) {
    fields.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  fields.emplace_back(text);
  return fields;
}

std::string RemoveAll(std::string_view text, std::string_view what) { return ReplaceAll(text, what, ""); }

// The artist without a leading "The " or trailing ", The" (case-sensitive).
std::string WithoutThe(std::string_view artist) {
  // Keeps a name that is only "The " from becoming empty.
  if (artist.size() <= 4) return std::string(artist);
  // The ending is tested first and only one article is cut, so "The Band, The" becomes "The Band".
  if (artist.size() >= 5 && artist.substr(artist.size() - 5) == ", The") {
    return std::string(artist.substr(0, artist.size() - 5));
  }
  if (artist.substr(0, 4) == "The ") return std::string(artist.substr(4));
  return std::string(artist);
}

// Needs a non-empty `what`, since an empty one would match without moving on. Text that joins up
// around a removed piece is not searched again.
std::string ReplaceAllNoCase(std::string_view text, std::string_view what) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + what.size() <= text.size() && EqualsNoCase(text.substr(i, what.size()), what)) {
      i += what.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// A player slot read from the per-client table or the settings: 0 when it
// lies outside the slots in use (below 0 as well as above gMaxPlayer).
std::int16_t BoundSlot(const RuntimeState& state, std::int16_t slot) {
  return (slot < 0 || slot > state.slots.gMaxPlayer) ? std::int16_t{0} : slot;
}

// The table of known clients comes first, then the stored setting, then the default player. A
// remembered slot is bounded again on each request, because it is used as an index and gMaxPlayer
// may differ from when it was stored.
void ChooseClientPlayer(RuntimeState& state, RequestContext& r) {
  const auto known = state.web.gClientPlayers.find(r.gClientAddress);
  if (known != state.web.gClientPlayers.end()) {
    r.gCurrentPlayer = BoundSlot(state, known->second);
    return;
  }
  const std::string stored = state.host.Hs().GetINISetting("Player", r.gClientAddress,
                                                           std::to_string(state.gDefaultPlayer), runtime::kIniFile);
  std::int16_t slot = state.gDefaultPlayer;
  if (IsNumeric(stored)) {
    // Numeric text may still not fit a 16-bit slot, as 99999 does not; a conversion that throws
    // leaves the default player.
    try {
      slot = ToInteger(Variant(stored));
    } catch (const std::exception&) {
      slot = state.gDefaultPlayer;
    }
  }
  r.gCurrentPlayer = BoundSlot(state, slot);
  // Remembered even when it is the default, so later requests of this client skip the settings
  // file.
  state.web.gClientPlayers[r.gClientAddress] = r.gCurrentPlayer;
}

// The client's player is the first, enabled and local jukebox or SliMP3
// player: the jukebox's Slink-e control is set up, or the SliMP3 players'
// xAP link started, unless it is.
void StartOutsideControls(RuntimeState& s, RequestContext& r) {
  const auto is_first_local = [&](std::int16_t first) {
    // The range tests stand before the table reads, which they guard: a `first` below 0 or past
    // the slots never becomes an index. An empty gRemoteServer entry is what counts as local.
    return first >= 0 && first < runtime::kSlotCount && r.gCurrentPlayer == first && s.slots.gPlayerEnabled[first] &&
           s.gRemoteServer[first].empty();
  };
  if (is_first_local(s.slots.gFirstCDJ) && !s.gSlinkeInitialized) {
    s.PlayerContextOf().Jukebox().EnsureInitialized();
  } else if (is_first_local(s.slots.gFirstSliMP3) && !s.gXapStarted) {
    runtime::LoadSlimp3Form(s);
  }
}

}  // namespace

void GetCurrentStatus(RuntimeState& s, RequestContext& r) {
  // The message reads the marker when it is called. It stays 0 up to the split of the status, so
  // failures before that share marker 0 and differ only in the error logged.
  int marker = 0;
  const auto message = [&] {
    return "GetCurrentStatus " + std::to_string(marker) + "," + std::to_string(r.gScreenIndex) + "," +
           std::to_string(r.gCurrentPlayer) + " ";
  };
  const auto step = [&](FunctionRef<void()> statement) { runtime::TrapWith(s, message, statement); };

  step([&] {
    r.gClientAddress = ServerVariable(r, "REMOTE_ADDR");
    s.web.gClientAddress = r.gClientAddress;  // the browser that asked last
  });
  step([&] {
    const auto screen = s.settings.gClientScreens.find(r.gClientAddress);
    // A client without an entry gets screen 0. The index is checked only by at() in the next step,
    // where a bad one leaves gImageSizeAttr as it was.
    r.gScreenIndex = screen == s.settings.gClientScreens.end() ? std::int16_t{0} : ToInteger(Variant(screen->second));
  });
  step([&] { r.gImageSizeAttr = s.settings.gButtonSizeAttr.at(static_cast<std::size_t>(r.gScreenIndex)); });
  step([&] { ChooseClientPlayer(s, r); });
  // Runs once the player is known and before its status is asked for below.
  step([&] { StartOutsideControls(s, r); });
  step([&] {
    r.gClientAction = Query(r, "ClientAction");
    r.gFrame = Query(r, "Frame");
    r.gPointer = Query(r, "pointer");
    r.gPla = std::string(Trim(Query(r, "pla")));
    r.gBurn = Query(r, "burn");
  });
  step([&] {
    // The pages read nine fields at most: one more holds the rest unsplit, so
    // that a value of millions of separators costs no more than nine fields.
    r.gClientFields = SplitAtMost(r.gClientAction, '~', kClientFieldsRead + 1);
    const std::size_t read = std::min(r.gClientFields.size(), kClientFieldsRead);
    // A caret in the query stands for an apostrophe: "it^s~2" gives "it's" and "2". gClientAction
    // itself keeps its carets, as does the unsplit rest in the tenth field.
    for (std::size_t i = 0; i < read; ++i) r.gClientFields[i] = ReplaceAll(r.gClientFields[i], "^", "'");
  });

  step([&] {
    const Player& player = s.slots.At(r.gCurrentPlayer);
    r.gPlaylistType = player.PlaylistType();
    r.gPlaylistFolder = s.settings.PlaylistFolder(player);
  });
  step([&] { r.gPlayerStatus = s.slots.At(r.gCurrentPlayer).GetPlayerStatus(); });
  step([&] { r.gPlaylistStatus = s.slots.At(r.gCurrentPlayer).GetPlaylistStatus(); });
  step([&] { r.gCurrentStatus = ToText(s.slots.At(r.gCurrentPlayer).GetCurrentStatus()); });
  step([&] {
    r.gPlaylistFields = r.gPlaylistStatus.empty()
                            ? PlaylistStatus(Join(s.gDefaultPlaylistFields, std::string_view(&kRecordSeparator, 1)))
                            : r.gPlaylistStatus;
  });

  marker = 8;
  step([&] {
    // The separator is a NUL, so its length is given; from the plain literal "\0" a string_view
    // would be empty.
    const std::vector<std::string> fields = Split(r.gCurrentStatus, std::string_view("\0", 1));
    // Field 9 is the highest one read, hence at least ten. A shorter status is handled like an
    // empty one, so no field of it is used.
    if (!r.gCurrentStatus.empty() && fields.size() >= 10) {
      r.gArtist = fields[4];
      r.gAlbum = fields[5];
      r.gTrackTime = fields[7];
      r.gTimeLeft = fields[8];
      // Only the track title loses its quotes here; artist and album keep theirs until
      // AlbumPlaylist strips them.
      r.gTrack = RemoveAll(RemoveAll(fields[6], "'"), "\"");
      r.gCover = fields[9];
      r.gTrackNum = fields[2];
      r.gCDJID = fields[1];
      r.gTrackNext = r.gPlaylistFields.Field(9);
    } else {
      r.gArtist.clear();
      r.gAlbum.clear();
      r.gTrack.clear();
      r.gCover.clear();
      r.gTrackNum.clear();
      r.gCDJID.clear();
      r.gTrackNext.clear();
      r.gTrackTime = "00:15";
      r.gTimeLeft = "00:00";
    }
  });

  marker = 9;
  step([&] {
    if (!s.settings.gVolumeDC.empty()) {
      // Tags must go first, because MakeNumber reads from the start of the text: "<b>45</b>" is
      // "45" once stripped but would give "0" as it stands.
      r.gCurrentVolume = MakeNumber(StripHTML(s.host.Hs().DeviceString(s.settings.gVolumeDC)));
    } else {
      r.gCurrentVolume = s.slots.At(r.gCurrentPlayer).GetCurrentVolume();
    }
  });
}

// The item searched for is artist, album and album again, joined by the record separator. Artist
// "The Owls" and album "Night's End" give "Owls", "Nights End", "Nights End".
bool AlbumPlaylist(RequestContext& r) {
  r.gPlainArtist = RemoveAll(WithoutThe(r.gArtist), "'");
  r.gPlainAlbum = RemoveAll(r.gAlbum, "'");
  std::string item = r.gPlainArtist;
  item += kRecordSeparator;
  item += r.gPlainAlbum;
  item += kRecordSeparator;
  item += r.gPlainAlbum;
  return r.gPlaylistStatus.Contains(item);
}

std::string NoThe(std::string_view name) { return runtime::NoNasties(WithoutThe(name)); }

std::string StripHTML(std::string_view text) {
  // The form with the semicolon goes first; the other order would leave a stray ";" behind. The
  // entity is dropped, not turned into a blank, so "a&nbsp;b" becomes "ab".
  std::string out = ReplaceAllNoCase(ReplaceAllNoCase(text, "&nbsp;"), "&nbsp");
  for (;;) {
    const std::size_t open = out.find('<');
    if (open == std::string::npos) break;
    const std::size_t close = out.find('>', open);
    // A "<" that is never closed ends the work and stays in the text, so "a < b" comes back whole.
    if (close == std::string::npos) break;
    out.erase(open, close - open + 1);
  }
  return out;
}

std::string MakeNumber(std::string_view text) {
  // Tries the whole text, then one character less each time, so the first hit is the longest: "45
  // percent" ends as "45". A text that does not begin with a number, such as "Dim 45", gives "0".
  for (std::size_t n = text.size(); n >= 1; --n) {
    const std::string_view prefix = text.substr(0, n);
    if (IsNumeric(prefix)) return std::string(Trim(prefix));
  }
  return "0";
}

}  // namespace kvo::web
