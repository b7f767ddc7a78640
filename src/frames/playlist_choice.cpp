#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/utf8.h"
#include "frames/frame_common.h"
#include "frames/frame_pages.h"
#include "platform/host/host_application.h"
#include "players/player.h"
#include "players/player_members.h"
#include "runtime/device_commands.h"
#include "runtime/host_log.h"
#include "runtime/script_hooks.h"
#include "web/process_asp.h"
#include "web/site_settings.h"

namespace kvo::frames {
namespace {

using runtime::Hook;
constexpr std::string_view kTrap = "CorvaneR1C2A";
// The drop-down shows a name in at most this many characters.
constexpr std::size_t kEntryLength = 30;
// A shortened name that another one shares shows this many characters of
// its start and of its end.
constexpr std::size_t kShownEnds = 15;
constexpr std::string_view kEllipsis = "...";

// A drop-down value that could name a file outside the playlist folder.
bool UnsafeName(std::string_view name) {
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return true;
  if (name.find("..") != std::string_view::npos) return true;
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The characters (code points) of a UTF-8 text as their byte lengths; a byte
// that starts no valid sequence is one character.
std::vector<std::size_t> CharacterLengths(std::string_view text) {
  std::vector<std::size_t> lengths;
  for (std::size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    const std::size_t length = std::max<std::size_t>(DecodeUtf8(text, at, code_point), 1);
    lengths.push_back(length);
    at += length;
  }
  return lengths;
}

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(std::string_view text, std::size_t count) {
  const std::vector<std::size_t> lengths = CharacterLengths(text);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < std::min(count, lengths.size()); ++i) bytes += lengths[i];
  return std::string(text.substr(0, bytes));
}

// The last `count` characters of a UTF-8 text.
std::string LastCharacters(std::string_view text, std::size_t count) {
  const std::vector<std::size_t> lengths = CharacterLengths(text);
  std::size_t bytes = 0;
  for (std::size_t i = lengths.size() - std::min(count, lengths.size()); i < lengths.size(); ++i) bytes += lengths[i];
  return std::string(text.substr(text.size() - bytes));
}

// The playlists of the folder that a drop-down value names, as file names
// with the player's extension removed. The drop-down sends a whole name,
// which arrives without blanks at its ends; a page written by an older
// version sent a name's first 30 characters. The first of these rules that
// any file meets gives the answer: the name is the value; it is the value
// but for blanks at its ends; it is the value but for letter case; its first
// 30 characters are the value but for blanks at their ends.
std::vector<std::string> PlaylistsNamed(const web::RequestContext& r, const std::string& value) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(r.gPlaylistFolder)) {
    const std::string file = entry.path().filename().string();
    if (r.gPlaylistType.empty() || !file.ends_with(r.gPlaylistType) || file.size() == r.gPlaylistType.size()) continue;
    names.push_back(file.substr(0, file.size() - r.gPlaylistType.size()));
  }
  std::sort(names.begin(), names.end());
  const std::function<bool(const std::string&)> rules[] = {
      [&](const std::string& name) { return name == value; },
      [&](const std::string& name) { return Trim(name) == value; },
      [&](const std::string& name) { return EqualsNoCase(Trim(name), value); },
      [&](const std::string& name) { return Trim(FirstCharacters(name, kEntryLength)) == value; },
  };
  for (const auto& rule : rules) {
    std::vector<std::string> found;
    std::copy_if(names.begin(), names.end(), std::back_inserter(found), rule);
    if (!found.empty()) return found;
  }
  return {};
}

// The hidden frame's answer when a choice cannot be played: the browser
// tells the user why.
void Tell(web::RequestContext& r, const std::string& message) {
  r.gPageBuffer.Add("<HTML><BODY><SCRIPT LANGUAGE='JavaScript'>alert('" + JsStringText(message) + "');</SCRIPT></BODY></HTML>");
}

void ChoosePlaylist(RuntimeState& state, web::RequestContext& r) {
  const int slot = r.gCurrentPlayer;
  if (UnsafeName(r.gPla)) {
    runtime::hsWriteLog(state, runtime::kLogSource, "CorvaneR1C2A refused the playlist name " + r.gPla);
    return;
  }
  std::vector<std::string> named;
  runtime::TrapAndLog(state, "GetPlaylist", [&] { named = PlaylistsNamed(r, r.gPla); });
  if (named.empty()) {
    runtime::hsWriteLog(state, runtime::kLogSource,
                        "CorvaneR1C2A no playlist named " + r.gPla + " in " + r.gPlaylistFolder);
    return Tell(r, "There is no playlist named " + r.gPla + " (its file may have been moved or deleted).");
  }
  if (named.size() > 1) {
    runtime::hsWriteLog(state, runtime::kLogSource,
                        "CorvaneR1C2A " + r.gPla + " names several playlists: " + Join(named, ", "));
    return Tell(r, r.gPla + " names several playlists: " + Join(named, ", ") + ". Nothing was loaded.");
  }
  // Read whole before the script or the player is given it: one that cannot
  // be loaded changes nothing, with one line naming it and why.
  std::optional<PlaylistFound> read;
  runtime::TrapAndLog(state, kTrap, [&] {
    read = runtime::PlaylistToLoad(state, static_cast<std::int16_t>(slot), named.front() + r.gPlaylistType);
  });
  if (!read) return Tell(r, named.front() + " cannot be loaded (the log says why). Nothing was loaded.");
  // The load's hook, the load, its shuffle's and its play's pass the slot's
  // door in the load's turn: what is given to the slot while a hook runs
  // comes after them.
  runtime::TrapAndLog(state, kTrap, [&] {
    runtime::OfferThenLoad(state, slot, *read, [&state, slot] {
      const auto next = [&](Hook hook, std::string_view member) {
        runtime::TrapAndLog(state, kTrap, [&] {
          runtime::OfferThenDo(
              state, slot, hook, runtime::SlotParameter(slot), member,
              [member](Player& player) { CallMember(player, member, MemberCall::Method, {}); },
              SlotDoor::Turn::kNext);
        });
      };
      if (state.settings.gAutoShuffle) next(Hook::ShufflePlaylist, "ShufflePlaylist");
      next(Hook::PlayPlaylist, "PlayPlaylist");
    });
  });
}

constexpr std::string_view kScript =
    "<SCRIPT LANGUAGE=\"JavaScript\">"
    // The label to restore is read at the press: by the time the timer runs
    // the button reads "...".
    "function SubmitThis(button) { var label = button.value;"
    "  setTimeout(function () { restoreThis(button.name, label); }, 3000);"
    "  button.value = '...';"
    "  document.BioLyrics.ClientAction.value = button.name;"
    "  document.BioLyrics.submit();}\r\n"
    "function restoreThis(loc, label) {  document.BioLyrics.elements[loc].value = label;}\r\n"
    "function SubmitUtility(button) { var label = button.value;"
    "  setTimeout(function () { restoreUtility(button.name, label); }, 3000);"
    "  button.value = '...';"
    "  document.Utility.ClientAction.value = button.name;"
    "  document.Utility.submit();}\r\n"
    "function restoreUtility(loc, label) {  document.Utility.elements[loc].value = label;}\r\n"
    "function SubmitBurn() {  document.Utility.burn.value = '1';  document.Utility.submit();"
    "  document.Utility.burn.value = '';}\r\n"
    "</SCRIPT>";

// The playlists offered to browsers of the player's kind, by name, sorted.
std::vector<std::string> PlaylistEntries(RuntimeState& state, web::RequestContext& r) {
  std::string type = state.slots.At(r.gCurrentPlayer).PlaylistType();
  if (type.size() > 3) type = type.substr(type.size() - 3);
  db::RecordSet& list = state.settings.gBrowserPlaylists;
  list.Filter({db::Criterion{"Type", db::Value(type)}});
  std::vector<std::string> entries;
  for (list.MoveFirst(); !list.Eof(); list.MoveNext()) entries.push_back(list.Get(std::size_t{0}).AsText());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::string& a, const std::string& b) { return ToLowerAscii(a) < ToLowerAscii(b); });
  return entries;
}

// The drop-down's text of each entry: a name of more than 30 characters
// shows its first 30, or, when another entry's would read the same, its
// first and last 15 around "...".
std::vector<std::string> ShownEntries(const std::vector<std::string>& entries) {
  std::vector<std::string> shown;
  for (const std::string& entry : entries) shown.push_back(FirstCharacters(entry, kEntryLength));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (shown[i] == entries[i] || std::count(shown.begin(), shown.end(), shown[i]) == 1) continue;
    const std::string cut = shown[i];
    for (std::size_t j = i; j < entries.size(); ++j) {
      if (shown[j] == cut && shown[j] != entries[j]) {
        shown[j] = FirstCharacters(entries[j], kShownEnds) + std::string(kEllipsis) + LastCharacters(entries[j], kShownEnds);
      }
    }
  }
  return shown;
}

void WritePage(RuntimeState& state, web::RequestContext& r) {
  FastString& page = r.gPageBuffer;
  std::string C, P;
  runtime::TrapAndLog(state, kTrap, [&] { C = LayoutEntry(state, r, state.settings.gRowCover, kTrap); });
  runtime::TrapAndLog(state, kTrap, [&] { P = LayoutEntry(state, r, state.settings.gRowPlaylist, kTrap); });
  page.Add("<HTML><HEAD>");
  page.Add(kScript);
  web::WriteBodyTag(state, r);
  // The row spans the frame inside the page's margins, and the graphic,
  // as high as the row, starts at its top: nothing sticks out of the frame.
  page.Add("><table width = '100%' cellpadding='0' cellspacing='0'>");
  page.Add("<td valign='top' height='" + Html(P) + "'>");

  static std::mt19937 random{std::random_device{}()};
  const int picture = std::uniform_int_distribution<int>(0, 6)(random);
  page.Add("<form name='graphic' method='get' action='" + std::string(kPage) + "' target='hFR1C2A'>");
  page.Add("<input type='image' name='cv' src='" + Html(state.settings.gImgPath) + "0" + std::to_string(picture) +
           "_cvg.gif' border=0 width='" + Html(C) + "' height='" + Html(P) + "' alt='" + Html(state.settings.gGraphicAlt) + "'>");
  page.Add("<input type='hidden' name='Frame' value ='R1C1A'></form>");

  page.Add("</td><td valign='middle' height='35'>");
  page.Add("<form name='Utility' method='get' action='" + std::string(kPage) + "'  target='hFR1C2A' valign='top'>");
  page.Add("<input type='hidden' name='Frame'  value='R1C2A'>");
  if (state.settings.gButtons.search) page.Add("<input type='button' name='search' value='Search'>");
  if (state.settings.gButtons.build) {
    page.Add(
        "<input type='button' name='build'  value='Build' onClick=\"window.parent.location.href="
        "'/kvoMusic/AlbumPicker/AlbumPicker0.asp'\">");
  }
  if (state.settings.gButtons.burn) page.Add("<input type='button' name='burn_button' value='Burn' onClick='SubmitBurn()'>");
  page.Add("<input type='hidden' name='burn' value=''>");
  page.Add("<input type='hidden' name='ClientAction' value=''></form>");

  page.Add("</td><td valign='middle' height='35'>");
  page.Add("<form name='BioLyrics' method='get' action='" + std::string(kPage) + "'  target='FR1C2B'>");
  page.Add("<input type='hidden' name='Frame'  value='Window'>");
  if (state.settings.gButtons.lyrics) page.Add("<input type='button' name='lyrics' value='Lyrics' onClick='SubmitThis(this)'>");
  if (state.settings.gButtons.bio) page.Add("<input type='button' name='bio'    value='Bio'    onClick='SubmitThis(this)'>");
  page.Add("<input type='hidden' name='ClientAction' value=''></form>");

  page.Add("</td><td valign='middle' height='35' align='right'>");
  page.Add("<form target='hFR1C2A' action='" + std::string(kPage) + "'>");
  page.Add("<input type='hidden' name='Frame' value='R1C2A'>");
  page.Add("<select class='formdropdown' name='pla' size='1' onChange='submit()'>");
  runtime::TrapAndLog(state, kTrap, [&] {
    const std::vector<std::string> entries = PlaylistEntries(state, r);
    if (entries.empty()) return;
    const std::vector<std::string> shown = ShownEntries(entries);
    std::string current;
    if (r.gPlaylistFields.FieldCount() > 3) current = ToLowerAscii(ReplaceAll(r.gPlaylistFields.Field(3), r.gPlaylistType, ""));
    page.Add("<option value=' '> </option>");
    // The value is the whole name: the choice loads the playlist so named.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool selected = !current.empty() && ToLowerAscii(entries[i]) == current;
      const std::string title = shown[i] == entries[i] ? std::string() : " title='" + Html(entries[i]) + "'";
      page.Add(std::string(selected ? "<option selected value='" : "<option value='") + Html(entries[i]) + "'" + title +
               ">" + Html(shown[i]) + "</option>");
    }
  });
  page.Add("</select></form>");
  page.Add("</td></table></BODY></HTML>");
}

}  // namespace

void CorvaneR1C2A(RuntimeState& state, web::RequestContext& r) {
  runtime::TrapAndLog(state, kTrap, [&] {
    const std::string playlist = r.gPlaylistFields.FieldCount() > 3 ? std::string(r.gPlaylistFields.Field(3)) : std::string();
    runtime::DebugLog(state, "R1C2A Playlist=" + playlist + ", Select=" + r.gPla);
  });
  if (!r.gPla.empty()) {
    runtime::TrapAndLog(state, kTrap, [&] { ChoosePlaylist(state, r); });
  } else {
    runtime::TrapAndLog(state, kTrap, [&] { WritePage(state, r); });
  }
  if (!r.gBurn.empty()) {
    runtime::TrapAndLog(state, kTrap, [&] {
      if (web::IsSiteGuest(r)) {
        runtime::hsWriteLog(state, runtime::kLogSource, "CorvaneR1C2A: the site's guest may not copy a playlist's tracks");
        return;
      }
      const std::string script = state.settings.gAppPath + "/Scripts/kvoMusic/kvoMusicCopyPlaylistTracks.vbs";
      state.host.Hs().launch(script, {PlaylistField(r, 3)});
    });
  }
}

}  // namespace kvo::frames
