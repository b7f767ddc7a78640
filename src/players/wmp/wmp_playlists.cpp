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

// The address of a cached sound file ("<key>/<file>" in the cache).
std::string CachedAddress(const PlayerSettings& settings, const std::string& cached) {
  const std::size_t slash = cached.find('/');
  return WebAddress(settings) + "mp3/" + cached.substr(0, slash) + "/" + UrlEncode(cached.substr(slash + 1));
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

void WMP::LoadPlaylist(const std::string& sPlaylistName) {
  if (!AcceptPlaylistName(*this, services_.log, "LoadPlaylist", sPlaylistName)) return;
  const Mode mode = CurrentMode();
  // The file is found and its items checked here (also in another letter
  // case), and read once: the record set and a browser's web copy are made
  // of what was read. The rest of a long one is read with the control's
  // items and the record set, apart from the host thread (a browser's web
  // copy wants it whole here). The server's player finds it before anything
  // changes: one that is missing, unreadable or holds nothing to play leaves
  // what plays playing, and the client hears why in the answer. (The
  // plug-in's loads were checked so before they came here.)
  std::string file_name = sPlaylistName;
  std::shared_ptr<PlaylistFile> file;
  if (mode != Mode::kRemote) {
    try {
      PlaylistFound found = FindPlaylistIn(services_.settings.PlaylistPath2, sPlaylistName);
      file_name = std::move(found.file_name);
      file = std::move(found.file);
    } catch (const VbError&) {
      if (services_.settings.gServerBuild) throw;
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
    if (mode == Mode::kLocalControl || services_.settings.gServerBuild) {
      services_.log.Trap(trap, [&] {
        // The server's player without a control reads the playlist all the same.
        if (services_.settings.gServerBuild && control_ == nullptr) return BuildPlaylistDictionary();
        LoadControl(Control(), local_file, file);
      });
    } else {
      // A page sent this very playlist that has not reported since is on
      // its way to play it (where it was sent to): it is not sent it again.
      const bool on_its_way = PageOnItsWayTo(sPlaylistName);
      web_copy_name_ = sPlaylistName;
      list_edited_ = false;
      services_.log.Trap(trap, [&] { WriteWebCopy(sPlaylistName, local_file, file ? file->Whole().get() : nullptr); });
      if (!page_plays_on_ && !on_its_way) services_.log.Trap(trap, [&] { SendBrowserList(); });
      services_.log.Trap(trap, [&] {
        control_ = &services_.wmp_form.Control(media::WMPForm::kBrowserControl);
        control_->SetMute(true);
        control_->SetAutoStart(true);
        LoadControl(*control_, local_file, file);
      });
    }
    services_.log.Trap(trap, [&] {
      LoadWMPPlaylist([&](bool debug_mode) {
        // Nothing read (the file is not there): the record set keeps its rows.
        file ? tracks_.LoadFile(file, debug_mode) : tracks_.Load(local_file, debug_mode);
      });
    });
  }
  services_.log.Trap(trap, [&] { playlist_name_ = ReplaceAll(file_name, PlaylistType(), ""); });
}

void WMP::WriteWebCopy(const std::string& sPlaylistName, const std::string& local_file, const std::string* text) {
  const std::filesystem::path web = WebFolder(services_.settings);
  const std::filesystem::path cache = web / "mp3";
  std::filesystem::create_directories(web / "Playlists");
  std::filesystem::create_directories(cache);
  const std::filesystem::path copy_file = web / "Playlists" / sPlaylistName;
  if (text == nullptr) {
    ReplaceFileContents(copy_file, "");  // the copy is empty
    return;
  }
  // The browser may read the copy at any time: it is written once, whole.
  std::string copy;
  copy.reserve(text->size());
  bool copied = false;
  int kept = 0;
  // Sound files that could not be copied (their disk not there): counted,
  // the first one's failure said.
  int not_copied = 0;
  std::string first_failure;
  std::string_view rest = *text;
  while (!rest.empty()) {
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
    copy.append(CachedAddress(services_.settings, *cached)).append("\n");
    if (copied) continue;
    try {
      copied = wmp::CacheSoundFile(wmp::SoundFilePath(std::string(line), local_file), cache, *cached);
    } catch (const std::exception& error) {
      if (not_copied++ == 0) first_failure = error.what();
    }
  }
  if (kept > 0) {
    services_.log.WriteLog("kvoMusic", Name() + " LoadPlaylist " + sPlaylistName + ": " + std::to_string(kept) +
                                           " lines that are no sound files are not cached");
  }
  if (not_copied > 0) {
    services_.log.WriteLog("kvoMusic", Name() + " LoadPlaylist " + sPlaylistName + ": " + std::to_string(not_copied) +
                                           (not_copied == 1 ? " sound file" : " sound files") +
                                           " could not be opened (" + first_failure + ")");
  }
  ReplaceFileContents(copy_file, copy);
  services_.launcher.StartProgram(services_.settings.gAppPath + "/" + std::string(kCacheProgram),
                                  {local_file + "|" + cache.string() + "/"});
}

void WMP::LoadWMPPlaylist(const std::function<void(bool debug_mode)>& load) {
  services_.log.Trap(Name() + " LoadWMPPlaylist ", [&] {
    // The server writes no trace lines of the reader.
    load(services_.settings.gDebugMode && !services_.settings.gServerBuild);
  });
}

namespace {

// A control's playlist read apart: its items, their dictionary, and the
// lines of its duplicates.
struct ControlPlaylist {
  std::vector<media::MediaItem> items;
  std::unordered_map<std::string, std::int32_t> dictionary;
  std::vector<std::string> duplicates;
};

// The key of an item in the dictionary: a browser's player names its items
// by their names, a control by their paths.
std::string ItemKey(const media::MediaItem& item, bool browser) {
  return browser ? wmp::BrowserItemKey(item.name) : item.sourceURL;
}

}  // namespace

void WMP::LoadControl(media::MediaControl& control, const std::string& url, std::shared_ptr<PlaylistFile> file) {
  if (control_loads_ && !control_loading_.empty()) control_loads_->Stop(std::exchange(control_loading_, {}));
  // The commands given for a playlist another one replaces before it was
  // read are not done on either: this load says so.
  if (const std::vector<std::string_view> dropped = held_.Forget(); !dropped.empty()) {
    services_.log.WriteLog("kvoMusic", Name() + " LoadPlaylist " + url + ": " + std::to_string(dropped.size()) +
                                           (dropped.size() == 1 ? " command" : " commands") + " given for " +
                                           loading_url_ + " were not carried out (" + CountedNames(dropped) +
                                           "): it was replaced before it was read");
  }
  if (file == nullptr || file->Size() <= TrackedPlaylist::kReadAtOnceBytes) {
    control.SetURL(url);
    return BuildPlaylistDictionary();
  }
  if (!control_loads_) control_loads_ = std::make_unique<BackgroundJobs>(TrackedPlaylist::kReadsAtOnce, 1);
  const std::string key = "control load " + std::to_string(++control_loads_started_);
  const bool browser = CurrentMode() == Mode::kBrowser;
  // The dictionary before goes with the job: its playlist is being replaced.
  auto before = std::make_shared<std::unordered_map<std::string, std::int32_t>>(std::exchange(dictionary_, {}));
  const bool started = control_loads_->Start(key, [file, browser, before](const std::atomic<bool>& stop) mutable {
    before.reset();
    BackgroundJobs::Outcome outcome;
    std::shared_ptr<const std::string> text;
    try {
      text = file->Whole();
    } catch (const VbError&) {
      // The rest of the file cannot be read: the control plays on what it
      // played, and the record set's read of the same file says why, once.
      return outcome;
    }
    ControlPlaylist read;
    read.items = media::ReadPlaylistText(*text);
    read.dictionary.reserve(read.items.size());
    for (std::size_t i = 0; i < read.items.size() && !stop; ++i) {
      const auto [entry, added] = read.dictionary.try_emplace(ItemKey(read.items[i], browser), static_cast<std::int32_t>(i));
      if (!added) read.duplicates.push_back("Duplicate Playlist Item " + entry->first + " in Playlist");
    }
    outcome.made = std::move(read);
    return outcome;
  });
  if (!started) {
    control.SetURL(url);
    return BuildPlaylistDictionary();
  }
  control_loading_ = key;
  loading_control_ = &control;
  loading_url_ = url;
}

void WMP::CollectControl() {
  if (control_loading_.empty()) return;
  std::optional<BackgroundJobs::Outcome> outcome = control_loads_->Take(control_loading_);
  if (!outcome) return;  // it still reads
  control_loading_.clear();
  const std::string trap = Name() + " LoadPlaylist 0 " + loading_url_;
  for (const BackgroundJobs::Failure& failure : outcome->failures) {
    services_.log.LogError(trap, std::runtime_error(failure.what + ": " + failure.why));
  }
  if (ControlPlaylist* const read = std::any_cast<ControlPlaylist>(&outcome->made)) {
    services_.log.Trap(trap, [&] { loading_control_->SetURL(loading_url_, std::move(read->items)); });
    dictionary_ = std::move(read->dictionary);
    for (const std::string& line : read->duplicates) services_.log.WriteLog("kvoMusic", line);
  }
  held_.Release([this] { return !control_loading_.empty(); }, {},
                [this](const HeldCalls::Call& call, const std::exception& error) {
                  services_.log.LogError(Name() + " " + std::string(call.member), error);
                });
}

bool WMP::HeldForLoad(const remote::Member& member, std::function<void()> call) {
  if (control_loading_.empty()) return false;
  held_.Hold({member.name, HeldCalls::KindOf(member), {}, std::move(call)});
  return true;
}

bool WMP::HeldWithLoad(LoadEffect effect, std::function<void()> call) {
  if (control_loading_.empty()) return false;
  held_.Hold({effect.name, HeldCalls::Kind::kOfLoad, {}, std::move(call)});
  return true;
}

void WMP::AfterLoad(std::function<void()> then) {
  if (!HeldWithLoad("AfterLoad", then)) then();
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
  if (CurrentMode() != Mode::kBrowser || services_.settings.gServerBuild) {
    if (HeldForLoad(remote::MemberNamed("PlayPlaylistItem"), [this, iPlaylistIndex] { PlayPlaylistItem(iPlaylistIndex); })) return;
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
  if (HeldForLoad(remote::MemberNamed("ClearPlaylist"), [this] { ClearPlaylist(); })) return;
  media::MediaControl& control = Control();
  for (std::int32_t i = control.Count() - 1; i >= 0; --i) control.RemoveItem(i);
  BuildPlaylistDictionary();
}

bool WMP::EditsBrowserList() const noexcept { return CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild; }

void WMP::SendBrowserList() {
  QueueBrowserCommand("player.url=" + WebAddress(services_.settings) + "Playlists/" + UrlEncode(web_copy_name_));
  StartedInBrowser(0);
  if (services_.browser.BrowserClientSlot()) sent_list_ = web_copy_name_;
}

void WMP::AddForBrowser(const std::string& filename, std::int32_t at, bool play) {
  const bool at_end = at == std::numeric_limits<std::int32_t>::max();
  const remote::Member& member = play     ? remote::MemberNamed("PlaylistAddTop")
                                 : at_end ? remote::MemberNamed("PlaylistAddBottom")
                                          : remote::MemberNamed("PlaylistAddNext");
  if (HeldForLoad(member, [this, filename, at, play] { AddForBrowser(filename, at, play); })) return;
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
  if (HeldForLoad(at_top ? remote::MemberNamed("PlaylistAddTop") : remote::MemberNamed("PlaylistAddBottom"), [this, filename, at_top] { AddToPlaylist(filename, at_top); })) return;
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
  if (HeldForLoad(remote::MemberNamed("PlaylistAddNext"), [this, filename] { PlaylistAddNext(filename); })) return {};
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
