// The media player's playlists: loading in each mode (with a browser's web
// copy and sound-file cache), playing an item, the edits of the loaded
// playlist, and the dictionary of the control's items.

#include <algorithm>
#include <any>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/background_jobs.h"
#include "common/replaced_file.h"
#include "common/text.h"
#include "common/vb_error.h"
#include "platform/media/media_control.h"
#include "platform/media/media_playlist_file.h"
#include "players/playable_tracks.h"
#include "players/playlist_names.h"
#include "players/playlist_read.h"
#include "players/wmp/web_copy.h"
#include "players/wmp/wmp_keys.h"
#include "players/wmp/wmp_player.h"
#include "remote_protocol/members.h"

namespace kvo {
namespace {

// The plug-in's web folder under the host folder, and its address.
std::filesystem::path WebFolder(const PlayerSettings& settings) {
  return std::filesystem::path(settings.gAppPath) / "html" / "kvoMusic";
}
std::string WebAddress(const PlayerSettings& settings) { return settings.gHSIP + "/kvoMusic/"; }

// The address of a cached sound file ("<key>/<file>" in the cache) under
// the web address `web_address`.
std::string CachedAddress(std::string_view web_address, const std::string& cached) {
  const std::size_t slash = cached.find('/');
  return std::string(web_address) + "mp3/" + cached.substr(0, slash) + "/" + UrlEncode(cached.substr(slash + 1));
}
std::string CachedAddress(const PlayerSettings& settings, const std::string& cached) {
  return CachedAddress(WebAddress(settings), cached);
}

// The .m3u text of the control's items, each item's line made of its path
// by `line_of`.
std::string ItemsAsM3u(const media::MediaControl& control, const std::function<std::string(const std::string&)>& line_of) {
  std::string text = "#EXTM3U\n";
  const std::int32_t count = control.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    const media::MediaItem& item = control.item(i);
    text += "#EXTINF:" + std::to_string(std::llround(item.duration)) + "," + item.name + "\n";
    text += line_of(item.sourceURL) + "\n";
  }
  return text;
}

constexpr std::string_view kCacheProgram = "Scripts/kvoMusic/kvoMusicCacheMP3.vbs";

}  // namespace

void WMP::LoadPlaylist(const std::string& sPlaylistName) { Load(sPlaylistName, nullptr); }

void WMP::LoadFoundPlaylist(const PlaylistFound& found) {
  // A list whose rest no door checked is checked here.
  if (found.rest_to_check) CheckTheRest(found);
  Load(found.file_name, found.file);
}

void WMP::Load(const std::string& sPlaylistName, std::shared_ptr<PlaylistFile> found_file) {
  if (!AcceptPlaylistName(*this, services_.log, "LoadPlaylist", sPlaylistName)) return;
  const Mode mode = CurrentMode();
  // The file is found and its items checked here (also in another letter
  // case), unless its check found it, and read once: the record set, the
  // control's items and a browser's web copy are made of what was read (a
  // long one's apart from the host thread). It is found before anything
  // changes: one that is missing, unreadable or holds nothing to play (no
  // track it names is there) leaves what plays playing, and says so: the
  // server's player to the client, in the answer, the plug-in's in one line
  // (its devices' and pages' loads were checked so before they came here).
  std::string file_name = sPlaylistName;
  std::shared_ptr<PlaylistFile> file = std::move(found_file);
  if (mode != Mode::kRemote && file == nullptr) {
    try {
      PlaylistFound found = FindPlaylistIn(services_.settings.PlaylistPath2, sPlaylistName,
                                           TracksItPlays(Type(), services_.settings.PlaylistPath2));
      file_name = std::move(found.file_name);
      file = std::move(found.file);
    } catch (const VbError& refused) {
      if (services_.settings.gServerBuild) throw;
      services_.log.WriteLog("kvoMusic", Name() + ": " + refused.what());
      return;
    }
  }
  const std::string local_file = services_.settings.PlaylistPath2 + file_name;
  const std::string trap = Name() + " LoadPlaylist 0 " + local_file;
  if (mode == Mode::kRemote) {
    services_.log.Trap(trap, [&] {
      services_.remote.RemoteConnect(index());
      SendRemote("LoadPlaylist", sPlaylistName);
    });
  } else {
    services_.log.Trap(trap, [&] { LoadControl(sPlaylistName, local_file, file); });
  }
  services_.log.Trap(trap, [&] { playlist_name_ = ReplaceAll(file_name, PlaylistType(), ""); });
}

namespace {

// A browser's web copy of a playlist, made from its text: written into the
// web folder whole (a browser may read it at any time), with the first of
// its sound files that can be cached copied into the cache (the cache
// program copies the rest); the lines to write about it. Any thread: it
// holds copies of what it uses.
struct WebCopy {
  std::filesystem::path web;  // the plug-in's web folder
  std::string address;        // its web address
  std::string name;           // the playlist's name: the copy's
  std::string local_file;     // the playlist's file

  std::vector<std::string> Write(const std::string* text, const std::string& player,
                                 const std::function<bool()>& stopped) const {
    const std::filesystem::path cache = web / "mp3";
    std::filesystem::create_directories(web / "Playlists");
    std::filesystem::create_directories(cache);
    const std::filesystem::path copy_file = web / "Playlists" / name;
    if (text == nullptr) {
      ReplaceFileContents(copy_file, "");  // the copy is empty
      return {};
    }
    std::string copy;
    copy.reserve(text->size());
    bool copied = false;
    int kept = 0;
    // Sound files that could not be copied (their disk not there): counted,
    // the first one's failure said.
    int not_copied = 0;
    std::string first_failure;
    std::string_view rest = *text;
    for (std::size_t lines = 0; !rest.empty(); ++lines) {
      if (lines % 1024 == 0 && stopped()) return {};
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (Trim(line).empty()) continue;
      if (line.front() == '#') {
        copy.append(line).append("\n");
        continue;
      }
      const std::optional<std::string> cached = wmp::CachedName(std::string(line));
      if (!cached) {
        copy.append(line).append("\n");  // keeps its place; the browser's player skips it
        ++kept;
        continue;
      }
      copy.append(CachedAddress(address, *cached)).append("\n");
      if (copied) continue;
      try {
        copied = wmp::CacheSoundFile(wmp::SoundFilePath(std::string(line), local_file), cache, *cached);
      } catch (const std::exception& error) {
        if (not_copied++ == 0) first_failure = error.what();
      }
    }
    std::vector<std::string> lines;
    if (kept > 0) {
      lines.push_back(player + " LoadPlaylist " + name + ": " + std::to_string(kept) +
                      " lines that are no sound files are not cached");
    }
    if (not_copied > 0) {
      lines.push_back(player + " LoadPlaylist " + name + ": " + std::to_string(not_copied) +
                      (not_copied == 1 ? " sound file" : " sound files") + " could not be opened (" + first_failure +
                      ")");
    }
    ReplaceFileContents(copy_file, copy);
    return lines;
  }
};

}  // namespace

void WMP::LoadWMPPlaylist(const std::function<void(bool debug_mode)>& load) {
  services_.log.Trap(Name() + " LoadWMPPlaylist ", [&] {
    // The server writes no trace lines of the reader.
    load(services_.settings.gDebugMode && !services_.settings.gServerBuild);
  });
}

namespace {

// A control's playlist read with the record set: its items, their
// dictionary, and the lines of its duplicates and of its web copy.
struct ControlPlaylist {
  std::vector<media::MediaItem> items;
  std::unordered_map<std::string, std::int32_t> dictionary;
  std::vector<std::string> lines;
};

// The key of an item in the dictionary: a browser's player names its items
// by their names, a control by their paths.
std::string ItemKey(const media::MediaItem& item, bool browser) {
  return browser ? wmp::BrowserItemKey(item.name) : item.sourceURL;
}

}  // namespace

void WMP::LoadControl(const std::string& sPlaylistName, const std::string& local_file,
                      std::shared_ptr<PlaylistFile> file) {
  loading_url_ = local_file;
  const bool browser = CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild;
  // A page sent this very playlist that has not reported since is on its
  // way to play it (where it was sent to): it is not sent it again.
  const bool send_list = browser && !page_plays_on_ && !PageOnItsWayTo(sPlaylistName);
  if (browser) {
    web_copy_name_ = sPlaylistName;
    list_edited_ = false;
    control_ = &services_.wmp_form.Control(media::WMPForm::kBrowserControl);
    control_->SetMute(true);
    control_->SetAutoStart(true);
  }
  // A local player without a control fails here; the server's reads the
  // playlist all the same.
  if (!browser && !services_.settings.gServerBuild) Control();
  media::MediaControl* const control = control_;
  if (file == nullptr) {
    // Nothing to read (the file is not there): the record set keeps its
    // rows, the control and the web copy are empty.
    if (browser) {
      for (const std::string& line : WebCopy{WebFolder(services_.settings), WebAddress(services_.settings),
                                             sPlaylistName, local_file}
                                         .Write(nullptr, Name(), [] { return false; })) {
        services_.log.WriteLog("kvoMusic", line);
      }
      if (send_list) SendBrowserList();
    }
    if (control != nullptr) control->SetURL(local_file);
    BuildPlaylistDictionary();
    LoadWMPPlaylist([&](bool debug) { tracks_.Load(local_file, debug); });
    return;
  }
  // The control's items, their dictionary and a browser's web copy are read
  // with the record set, in its one read of the file: for a long playlist
  // apart from the host thread, taken over at the next poll (the control
  // plays what it played until then, and the slot shows it).
  std::optional<WebCopy> web_copy;
  if (browser) web_copy = WebCopy{WebFolder(services_.settings), WebAddress(services_.settings), sPlaylistName, local_file};
  TrackedPlaylist::AlsoRead also;
  also.read = [browser, web_copy, player = Name()](const std::string& text,
                                                   const std::function<bool()>& stopped) -> std::any {
    ControlPlaylist read;
    if (web_copy) read.lines = web_copy->Write(&text, player, stopped);
    read.items = media::ReadPlaylistText(text);
    read.dictionary.reserve(read.items.size());
    for (std::size_t i = 0; i < read.items.size(); ++i) {
      if (i % 1024 == 0 && stopped()) break;
      const auto [entry, added] = read.dictionary.try_emplace(ItemKey(read.items[i], browser), static_cast<std::int32_t>(i));
      if (!added) read.lines.push_back("Duplicate Playlist Item " + entry->first + " in Playlist");
    }
    return read;
  };
  also.take = [this, control, local_file, browser](std::any made) {
    const std::string trap = Name() + " LoadPlaylist 0 " + local_file;
    ControlPlaylist* const read = std::any_cast<ControlPlaylist>(&made);
    if (read == nullptr) return;                               // the control plays on what it played; the read's failure is said
    if (control == nullptr) return BuildPlaylistDictionary();  // no items: it says so
    services_.log.Trap(trap, [&] {
      std::vector<media::MediaItem> before = control->SetURL(local_file, std::move(read->items));
      const std::size_t entries = before.size();
      tracks_.LetGoOf(std::move(before), entries);
    });
    // The dictionary of the list that played on meanwhile goes with it.
    auto before = std::exchange(dictionary_, std::move(read->dictionary));
    const std::size_t entries = before.size();
    tracks_.LetGoOf(std::move(before), entries);
    for (const std::string& line : read->lines) services_.log.WriteLog("kvoMusic", line);
    if (browser) {
      services_.log.Trap(trap, [&] {
        const std::filesystem::path cache = WebFolder(services_.settings) / "mp3";
        services_.launcher.StartProgram(services_.settings.gAppPath + "/" + std::string(kCacheProgram),
                                        {local_file + "|" + cache.string() + "/"});
      });
    }
  };
  // The control plays the list before until the new one is taken over: the
  // slot shows it meanwhile.
  LoadWMPPlaylist([&](bool debug_mode) { tracks_.LoadFile(file, debug_mode, std::move(also), /*plays_on=*/true); });
  // The page is sent the web copy once it is written.
  if (send_list) AfterLoad(ForThePageAnswered([this] { SendBrowserList(); }));
}

void WMP::TakeOverRead() {
  const bool was_reading = tracks_.Reading();
  tracks_.TakeOver();
  if (was_reading && !tracks_.Reading()) WaitOver();
}

std::optional<std::string> WMP::ReadALoadReplaces() const {
  if (!tracks_.Reading()) return std::nullopt;
  return loading_url_;
}

void WMP::BuildPlaylistDictionary() {
  services_.log.Trap(Name() + " BuildPlaylistDictionary", [&] {
    dictionary_.clear();
    if (control_ == nullptr || !control_->HasPlaylist()) {
      services_.log.WriteLog("kvoMusic", "Unable to build playlist dictionary because WMP playlist is Nothing");
      return;
    }
    const bool browser = CurrentMode() == Mode::kBrowser;
    const std::int32_t count = control_->Count();
    dictionary_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      const auto [entry, added] = dictionary_.try_emplace(ItemKey(control_->item(i), browser), i);
      if (!added) services_.log.WriteLog("kvoMusic", "Duplicate Playlist Item " + entry->first + " in Playlist");
    }
  });
}

void WMP::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  const std::int32_t n = iPlaylistIndex - 1 < 0 ? 0 : iPlaylistIndex - 1;
  if (Remote()) {
    SendRemote("PlayPlaylistItem", std::to_string(iPlaylistIndex));
    return;
  }
  services_.log.Trap(Name() + " PlayPlaylistItem", [&] {
    if (CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild) {
      QueueBrowserCommand("player.playitem=" + std::to_string(n));
      StartedInBrowser(n);
    } else if (control_ != nullptr || !services_.settings.gServerBuild) {
      Control().playItem(n);
    }
  });
}

void WMP::SavePlaylist(const std::string& sFileName) {
  if (Remote()) {
    SendRemote("SavePlaylist", sFileName);
  } else if (services_.settings.gServerBuild) {
    services_.log.WriteLog("WMP", "Save Playlist");
  } else {
    services_.log.WriteLog("kvoMusic", "WMP Save Playlist");
  }
}

void WMP::ClearPlaylist() {
  if (Remote()) {
    services_.remote.RemoteCommand(index(), "ClearPlaylist");
    return;
  }
  media::MediaControl& control = Control();
  for (std::int32_t i = control.Count() - 1; i >= 0; --i) control.RemoveItem(i);
  BuildPlaylistDictionary();
}

bool WMP::EditsBrowserList() const noexcept { return CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild; }

void WMP::SendBrowserList() {
  QueueBrowserCommand("player.url=" + WebAddress(services_.settings) + "Playlists/" + UrlEncode(web_copy_name_));
  StartedInBrowser(0);
  if (ClientSlot()) sent_list_ = web_copy_name_;
}

void WMP::AddForBrowser(const std::string& filename, std::int32_t at, bool play) {
  media::MediaControl& control = Control();
  if (!control.HasPlaylist()) {
    services_.log.WriteLog("kvoMusic", "Unable to add " + filename + " to playlist because playlist not yet defined");
    return;
  }
  const std::optional<std::string> cached = wmp::CachedName(filename);
  if (!cached) {
    services_.log.WriteLog("kvoMusic", Name() + " cannot add " + filename + " to the browser's playlist: no sound file");
    return;
  }
  wmp::CacheSoundFile(wmp::SoundFilePath(filename, services_.settings.PlaylistPath2 + web_copy_name_),
                      WebFolder(services_.settings) / "mp3", *cached);
  at = std::clamp(at, 0, control.Count());
  control.insertItem(at, filename);
  WriteBrowserList();
  list_edited_ = true;
  QueueBrowserCommand("player.insertitem=" + std::to_string(at) + "," + CachedAddress(services_.settings, *cached));
  // The page keeps playing the item it plays, at its new number.
  if (started_ && started_->item >= at) ++started_->item;
  if (play) {
    QueueBrowserCommand("player.playitem=" + std::to_string(at));
    StartedInBrowser(at);
  }
}

void WMP::WriteBrowserList() {
  const media::MediaControl& control = Control();
  ReplaceFileContents(WebFolder(services_.settings) / "Playlists" / web_copy_name_,
                      ItemsAsM3u(control, [&](const std::string& path) {
                        const std::optional<std::string> cached = wmp::CachedName(path);
                        return cached ? CachedAddress(services_.settings, *cached) : path;
                      }));
  // The record set is read from the same items, with their paths.
  const std::string items = ItemsAsM3u(control, [](const std::string& path) { return path; });
  LoadWMPPlaylist([&](bool debug_mode) { tracks_.LoadText(items, debug_mode); });
  BuildPlaylistDictionary();
}

void WMP::AddToPlaylist(const std::string& filename, bool at_top) {
  media::MediaControl& control = Control();
  if (!control.HasPlaylist()) {
    services_.log.WriteLog("kvoMusic", "Unable to add " + filename + " to playlist because playlist not yet defined");
    return;
  }
  if (at_top) {
    control.insertItem(0, filename);
  } else {
    control.appendItem(filename);
  }
  BuildPlaylistDictionary();
}

// In a browser the file added at the top plays at once: the album picker's
// Play is heard.
Variant WMP::PlaylistAddTop(const std::string& filename) {
  if (Remote()) {
    SendRemote("PlaylistAddTop", filename);
  } else if (EditsBrowserList()) {
    AddForBrowser(filename, 0, true);
  } else {
    AddToPlaylist(filename, true);
  }
  return {};
}

Variant WMP::PlaylistAddBottom(const std::string& filename) {
  if (Remote()) {
    SendRemote("PlaylistAddBottom", filename);
  } else if (EditsBrowserList()) {
    AddForBrowser(filename, std::numeric_limits<std::int32_t>::max(), false);
  } else {
    AddToPlaylist(filename, false);
  }
  return {};
}

// In a browser the file goes after the item the browser plays (at the top
// when it plays none).
Variant WMP::PlaylistAddNext(const std::string& filename) {
  if (Remote()) {
    SendRemote("PlaylistAddNext", filename);
    return {};
  }
  if (EditsBrowserList()) {
    AddForBrowser(filename, BrowserItem() + 1, false);
    return {};
  }
  media::MediaControl& control = Control();
  const std::optional<media::MediaItem> media = control.currentMedia();
  if (!media) return {};
  const auto found = dictionary_.find(CurrentMode() == Mode::kBrowser ? wmp::BrowserItemKey(media->name)
                                                                      : media->sourceURL);
  if (found == dictionary_.end()) return {};
  if (!control.HasPlaylist()) {
    services_.log.WriteLog("kvoMusic", "Unable to add " + filename + " to playlist because playlist not yet defined");
    return {};
  }
  control.insertItem(found->second + 1, filename);  // after the current item
  BuildPlaylistDictionary();
  return {};
}

}  // namespace kvo
