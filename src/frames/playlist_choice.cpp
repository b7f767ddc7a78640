#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "frames/frame_common.h"
#include "frames/frame_pages.h"
#include "platform/host/host_application.h"
#include "players/player.h"
#include "runtime/host_log.h"
#include "runtime/voice/default_player.h"
#include "web/process_asp.h"

namespace kvo::frames {
namespace {

using runtime::Hook;
constexpr std::string_view kTrap = "CorvaneR1C2A";
constexpr std::size_t kEntryLength = 30;

// A drop-down value that could name a file outside the playlist folder.
bool UnsafeName(std::string_view name) {
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return true;
  if (name.find("..") != std::string_view::npos) return true;
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The full playlist name of a drop-down value: a value of 30 characters or
// more may have been cut, so it names the first file of the playlist folder
// (extension removed) that begins with it. Empty when none does.
std::string GetPlaylist(RuntimeState& state, web::RequestContext& r, const std::string& name) {
  if (name.size() < kEntryLength) return name;
  std::string found;
  runtime::TrapAndLog(state, "GetPlaylist", [&] {
    for (const auto& entry : std::filesystem::directory_iterator(r.gPlaylistFolder)) {
      const std::string bare = ReplaceAll(entry.path().filename().string(), r.gPlaylistType, "");
      if (bare.substr(0, kEntryLength) == name) {
        found = bare;
        return;
      }
    }
  });
  return found;
}

void ChoosePlaylist(RuntimeState& state, web::RequestContext& r) {
  const int slot = r.gCurrentPlayer;
  if (UnsafeName(r.gPla)) {
    runtime::hsWriteLog(state, runtime::kLogSource, "CorvaneR1C2A refused the playlist name " + r.gPla);
    return;
  }
  const std::string name = GetPlaylist(state, r, r.gPla);
  if (name.empty()) {
    runtime::hsWriteLog(state, runtime::kLogSource, "CorvaneR1C2A no playlist file begins with " + r.gPla);
    return;
  }
  const std::string file = name + r.gPlaylistType;
  bool go = false;
  runtime::TrapAndLog(state, kTrap,
                      [&] { go = runtime::OfferToScript(state, Hook::LoadPlaylist, runtime::SlotParameter(slot, file)); });
  if (!go) return;
  runtime::TrapAndLog(state, kTrap, [&] { state.slots.At(slot).LoadPlaylist(file); });
  if (state.settings.gAutoShuffle) {
    runtime::TrapAndLog(state, kTrap, [&] { HookThenMember(state, slot, Hook::ShufflePlaylist, "ShufflePlaylist"); });
  }
  runtime::TrapAndLog(state, kTrap, [&] { HookThenMember(state, slot, Hook::PlayPlaylist, "PlayPlaylist"); });
}

constexpr std::string_view kScript =
    "<SCRIPT LANGUAGE=\"JavaScript\">"
    "function SubmitThis(button) { setTimeout(function () { restoreThis(button.name, button.value); }, 3000);"
    "  button.value = '...';"
    "  document.BioLyrics.ClientAction.value = button.name;"
    "  document.BioLyrics.submit();}\r\n"
    "function restoreThis(loc, label) {  document.BioLyrics.elements[loc].value = label;}\r\n"
    "function SubmitUtility(button) { setTimeout(function () { restoreUtility(button.name, button.value); }, 3000);"
    "  button.value = '...';"
    "  document.Utility.ClientAction.value = button.name;"
    "  document.Utility.submit();}\r\n"
    "function restoreUtility(loc, label) {  document.Utility.elements[loc].value = label;}\r\n"
    "function SubmitBurn() {  document.Utility.burn.value = '1';  document.Utility.submit();"
    "  document.Utility.burn.value = '';}\r\n"
    "</SCRIPT>";

// The playlists offered to browsers of the player's kind, cut to the
// drop-down's width and sorted.
std::vector<std::string> PlaylistEntries(RuntimeState& state, web::RequestContext& r) {
  std::string type = state.slots.At(r.gCurrentPlayer).PlaylistType();
  if (type.size() > 3) type = type.substr(type.size() - 3);
  db::RecordSet& list = state.settings.gBrowserPlaylists;
  list.Filter({db::Criterion{"Type", db::Value(type)}});
  std::vector<std::string> entries;
  for (list.MoveFirst(); !list.Eof(); list.MoveNext()) {
    entries.push_back(list.Get(std::size_t{0}).AsText().substr(0, kEntryLength));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::string& a, const std::string& b) { return ToLowerAscii(a) < ToLowerAscii(b); });
  return entries;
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
    std::string current;
    if (r.gPlaylistFields.size() > 3) {
      current = ToLowerAscii(ReplaceAll(r.gPlaylistFields[3], r.gPlaylistType, "").substr(0, kEntryLength));
    }
    page.Add("<option value=' '> </option>");
    for (const std::string& entry : entries) {
      const std::string text = Html(entry);
      const bool selected = !current.empty() && ToLowerAscii(entry) == current;
      page.Add(std::string(selected ? "<option selected value='" : "<option value='") + text + "'>" + text +
               "</option>");
    }
  });
  page.Add("</select></form>");
  page.Add("</td></table></BODY></HTML>");
}

}  // namespace

void CorvaneR1C2A(RuntimeState& state, web::RequestContext& r) {
  runtime::TrapAndLog(state, kTrap, [&] {
    const std::string playlist = r.gPlaylistFields.size() > 3 ? r.gPlaylistFields[3] : std::string();
    runtime::DebugLog(state, "R1C2A Playlist=" + playlist + ", Select=" + r.gPla);
  });
  if (!r.gPla.empty()) {
    runtime::TrapAndLog(state, kTrap, [&] { ChoosePlaylist(state, r); });
  } else {
    runtime::TrapAndLog(state, kTrap, [&] { WritePage(state, r); });
  }
  if (!r.gBurn.empty()) {
    runtime::TrapAndLog(state, kTrap, [&] {
      const std::string script = state.settings.gAppPath + "/Scripts/kvoMusic/kvoMusicCopyPlaylistTracks.vbs";
      state.host.Hs().launch(script, {PlaylistField(r, 3)});
    });
  }
}

}  // namespace kvo::frames
