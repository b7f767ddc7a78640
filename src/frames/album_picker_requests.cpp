/*
 * Handles an album picker request: it reads the query, builds the item for the current player,
 * then clears or extends that player's playlist or saves it to disk. Playlist changes are first
 * offered to a script hook, which decides whether the player is called. Saving turns the player's
 * status record into .pla entries, writes them, and derives the .m3u file from the same entries.
 * Errors end in a trap around the whole action, and the answer page is added after it in either
 * case.
 */
#include "frames/album_picker_requests.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/path_text.h"
#include "common/replaced_file.h"
#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "library/pla_to_m3u.h"
#include "platform/db/database.h"
#include "players/player_members.h"
#include "runtime/host_log.h"
#include "runtime/library/library_database.h"
#include "runtime/script/hooks.h"
#include "runtime/script_hooks.h"
#include "web/site_settings.h"

namespace kvo::frames {
namespace {

namespace fs = std::filesystem;
using runtime::RuntimeState;

constexpr std::string_view kEndOfPlaylist = "End of Playlist";
constexpr std::size_t kFirstItemField = 13;
constexpr std::size_t kItemFields = 5;

bool IsWholeNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The item of the request: the jukebox's "CDJID,ref" for the first CDJ slot
// (only for a plain CDJID and a whole-number or empty ref), the track's
// sound file for any other player; empty when there is none.
std::string RequestItem(RuntimeState& state, const web::RequestContext& r, const std::string& cdjid,
                        const std::string& ref) {
  // The two parts are joined by a comma, so a cdjid holding a comma, bracket or line break is
  // refused. CDJID 12 with ref 3 gives "12,3", and with an empty ref "12,".
  if (r.gCurrentPlayer == state.slots.gFirstCDJ) {
    if (!ref.empty() && !IsWholeNumber(ref)) return {};
    if (cdjid.find_first_of(",[]\r\n") != std::string::npos) return {};
    return cdjid + "," + ref;
  }
  if (!IsNumeric(ref)) return {};
  return runtime::GetSoundFile(state, cdjid, ref);
}

// The .pla entries of the player's playlist record. An item the library
// cannot name is logged and left out.
std::vector<std::string> PlaEntries(RuntimeState& state, const std::vector<std::string>& fields) {
  std::vector<std::string> entries;
  // Reads only complete groups of five: with 18 fields the group at 13 ends at field 17 and is
  // used, while the next, at 18, would need field 22 and stops the loop.
  for (std::size_t i = kFirstItemField; i + kItemFields - 1 < fields.size(); i += kItemFields) {
    if (fields[i] == kEndOfPlaylist) break;
    const std::string& artist = fields[i + 2];
    const std::string& album = fields[i + 3];
    const std::string cdjid = runtime::GetCDJID(state, artist, album);
    if (cdjid.empty()) {
      runtime::hsWriteLog(state, "kvoMusic", "Album Picker " + artist + "/" + album + " not in Library Album Database");
      continue;
    }
    // A set flag skips the track lookup and writes -1 in place of a track. It cannot clash with a
    // real track, whose written number is 0 or more.
    if (fields[i] == "1" || EqualsNoCase(fields[i], "true")) {
      entries.push_back(cdjid + " -1");
      continue;
    }
    const std::int16_t track = runtime::GetTrackNum(state, cdjid, fields[i + 4]);
    if (track <= 0) {
      runtime::hsWriteLog(state, "kvoMusic",
                          "Album Picker " + artist + "/" + album + "/" + fields[i + 4] + " not in Library Track Database");
      continue;
    }
    // Library track numbers start at 1 and .pla numbers at 0, so track 3 of CDJID 12 becomes "12
    // 2".
    entries.push_back(cdjid + " " + std::to_string(track - 1));
  }
  return entries;
}

// Writes the .m3u twin of the .pla entries to `m3u_file` through a file
// renamed over it. Throws when the library or the file cannot be used; a
// track that fails is logged and left out.
void PickerPlaToM3u(RuntimeState& state, const std::vector<std::string>& pla_entries, const fs::path& m3u_file) {
  db::Database db = db::Database::Open(state.settings.gLibraryDatabase, db::OpenMode::kReadOnly);
  std::ostringstream out;
  library::WritePlaAsM3u(db, out, pla_entries,
                         [&](library::PlaStep step, const std::string& cdjid, std::int64_t track,
                             const std::function<void()>& body) {
                           // Only track steps get a trap of their own; an error in another step
                           // passes through and ends the conversion.
                           if (step != library::PlaStep::kTrack) return body();
                           runtime::TrapAndLog(
                               state, "WriteM3uTrack cdjid=" + cdjid + ", tracknum=" + std::to_string(track), body);
                         });
  // The text is complete in memory before the file is touched, so an error during conversion
  // leaves an existing .m3u as it was.
  ReplaceFileContents(m3u_file, out.str());
}

void SavePlaylist(RuntimeState& state, web::RequestContext& r, const std::string& filename) {
  // The name comes from the query and becomes part of two file paths, so a rejected one ends the
  // save before anything is read or written.
  if (!IsSafePathName(filename)) return;
  const std::string record =
      ToText(CallMember(state.slots.At(r.gCurrentPlayer), "GetPlaylistStatus", MemberCall::Method, {}));
  // The separator is a single NUL byte and needs its explicit length; built from the plain
  // literal, the view would be empty.
  const std::vector<std::string> fields = Split(record, std::string_view("\0", 1));
  // 18 is the 13 leading fields plus one group of five, the least that can hold an item.
  if (fields.size() < 18) return;
  const std::vector<std::string> entries = PlaEntries(state, fields);
  // With no entry left, an existing playlist of this name is kept rather than replaced by an empty
  // one.
  if (entries.empty()) return;
  if (state.settings.PlaylistPath.empty()) throw std::runtime_error("no .pla playlist folder is set");

  std::string pla = "CDJ Playlist V1.1\n";
  for (const std::string& entry : entries) pla += entry + "\n";
  ReplaceFileContents(fs::path(state.settings.PlaylistPath) / (filename + ".pla"), pla);

  // The .m3u has its own trap and comes second, so its failure, a missing folder setting included,
  // leaves the .pla just written in place.
  runtime::TrapAndLog(state, "PlaToM3u", [&] {
    if (state.settings.PlaylistPath2.empty()) throw std::runtime_error("no .m3u playlist folder is set");
    PickerPlaToM3u(state, entries, fs::path(state.settings.PlaylistPath2) / (filename + ".m3u"));
  });
}

}  // namespace

void CorvanePicker(RuntimeState& state, web::RequestContext& r) {
  runtime::TrapAndLog(state, "CorvanePicker", [&] {
    const std::string cdjid = runtime::QueryItem(*r.gRequest, "CDJID");
    const std::string ref = runtime::QueryItem(*r.gRequest, "ref");
    const std::string filename = runtime::QueryItem(*r.gRequest, "filename");
    const std::string item = RequestItem(state, r, cdjid, ref);
    // Applies to every action: clear and save also do nothing when the request gives no usable
    // item.
    if (item.empty()) return;
    const int slot = r.gCurrentPlayer;
    const std::string& action = r.gClientAction;
    Player& player = state.slots.At(slot);
    // Shared by the three adding actions, which differ only in hook and player member. The player
    // is called only when OfferToScript returns true.
    auto add = [&](runtime::Hook hook, std::string_view member) {
      if (runtime::OfferToScript(state, hook, runtime::SlotParameter(slot, item))) {
        CallMember(player, member, MemberCall::Method, {Variant(item)});
      }
    };
    if (action == "clear") {
      if (runtime::OfferToScript(state, runtime::Hook::ClearPlaylist, runtime::SlotParameter(slot))) {
        CallMember(player, "ClearPlaylist", MemberCall::Method, {});
      }
    } else if (action == "play") {
      add(runtime::Hook::PlaylistAddTop, "PlaylistAddTop");
    } else if (action == "next") {
      add(runtime::Hook::PlaylistAddNext, "PlaylistAddNext");
    } else if (action == "add") {
      add(runtime::Hook::PlaylistAddBottom, "PlaylistAddBottom");
    } else if (action == "save" && !filename.empty()) {
      if (web::IsSiteGuest(r)) {
        runtime::hsWriteLog(state, "kvoMusic", "Album Picker: the site's guest may not save the playlist " + filename);
        // Leaves only the trapped lambda, so the guest still gets the page that leads back.
        return;
      }
      SavePlaylist(state, r, filename);
    }
  });
  // Stands outside the trap, so the browser returns to the previous page whether the action
  // worked, was refused or failed.
  r.gPageBuffer.Add("<body onload=\"javascript:history.back()\">");
}

}  // namespace kvo::frames
