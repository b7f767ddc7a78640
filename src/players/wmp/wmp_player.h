#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "players/basic_player.h"
#include "players/player_services.h"
#include "players/playlist_read.h"
#include "players/remote_status_copies.h"
#include "players/slot_resume.h"
#include "players/tracked_playlist.h"
#include "remote_protocol/members.h"  // for remote::Member

namespace kvo::db {
class Database;
}

namespace kvo::media {
class MediaControl;
}

namespace kvo {

class SlotTable;

// The reload trigger of a browser's player frame "hWMP": it asks the page
// of the browser's current player (empty unless that plays in the browser).
inline constexpr std::string_view kPlayerFrameTrigger = "TARGET='hWMP' ACTION='/kvoMusic/kvoMusic.asp',, ,,WMP";

// The media player (type 3), in one of three modes fixed by its program path
// when the slot is set up:
// - remote: the path names another computer. The slot's forwarder sends the
//   commands the server performs; this object sends the few the forwarder
//   leaves to it (mute, volume, playlist loads) and answers its status from
//   the copies the remote link stored.
// - local control: any other non-empty path. The player drives control k of
//   the media form (k = its number among the media player slots, from 0) and
//   reads its state from that control at every poll.
// - browser: an empty path. The player plays in the browser that made the
//   latest web request: its commands are queued for that browser's next
//   Monitor answer, its playlists get a web copy with the sound files cached
//   beside it, and its state is what the browser's page last reported.
//   Control 13 of the form holds (muted) the playlist the browser plays.
//
// In the remote server's build (PlayerSettings::gServerBuild) the player is a
// local-control player only: a path tests nothing and an empty path drives
// nothing. (The server, not the player, answers "same" for a record its peer
// already has.)
//
// Each poll publishes the player's state through the listener, as the Winamp
// player does, without a status value event. Has the jukebox commands, all
// empty. Host thread only; no member lets pending events run.
class WMP final : public WithJukeboxCommands<BasicPlayer> {
 public:
  WMP(const PlayerServices& services, PlayerListener& listener);
  // Closes the control, releases playlist and library, and tells the
  // listener the control is no longer published; never throws.
  ~WMP() override;
  WMP(const WMP&) = delete;
  WMP& operator=(const WMP&) = delete;

  // ---- Properties.
  // Zero-based position of the current item; "-1" when there is none.
  std::string PlaylistIndex() const override { return std::to_string(position_); }
  // Stores the path and decides the mode.
  void SetExecutableFile(std::string value) override;
  // Stores the slot; a player that is not remote loads the form, publishes
  // its control's number and gets handle 1; in local control it takes its
  // control (autoStart on, mute off). Throws VbError 9 for a slot whose
  // control number is outside 0 to 13.
  void SetIndex(std::int16_t value) override;

  // ---- Status.
  Variant GetPlayerInfo() override;
  std::string GetPlayerStatus() override { return status_; }
  PlaylistStatus GetPlaylistStatus() override;
  Variant GetCurrentStatus() override;
  std::string GetCurrentVolume() override;
  void SetPlayerInfo(const std::string& sText) override { copies_.SetPlayerInfo(sText); }
  void SetPlayerStatus(const std::string& sText) override { status_ = sText; }
  void SetPlaylistStatus(const std::string& sText) override { copies_.SetPlaylistStatus(sText); }
  // A name of the playlist in the record is the slot's playlist name (after
  // a restart of this program its server tells it).
  void SetCurrentStatus(const std::string& sText) override;
  void SetCurrentVolume(const std::string& sText) override { copies_.SetCurrentVolume(sText); }
  void RemotePlaylistLoaded(const std::string& sPlaylistName) override;
  void RemotePlaylistGone() override {
    playlist_name_.clear();
    copies_.ForgetRecords();
  }

  // ---- Commands. Without a control the local-control members throw
  // (VbError 91), as a call on a missing control fails.
  void LoadPlayer() override;
  void UnloadPlayer() override;
  void LoadPlaylist(const std::string& sPlaylistName) override;
  void LoadFoundPlaylist(const PlaylistFound& found) override;
  void SavePlaylist(const std::string& sFileName) override;
  void ClearPlaylist() override;
  Variant PlaylistAddTop(const std::string& filename) override;
  Variant PlaylistAddBottom(const std::string& filename) override;
  Variant PlaylistAddNext(const std::string& filename) override;
  void PlayPlaylistItem(std::int16_t iPlaylistIndex) override;
  void PlayPlayer() override;
  void PausePlayer() override;
  void StopPlayer() override;
  void NextTrack() override;
  void PrevTrack() override;
  void PlayerMuteToggle() override;
  void VolumeUp() override;
  void VolumeDown() override;
  void SetVolume(std::int16_t VolumeLevel) override;
  void Search(const std::string& sQuery) override;
  // The control's playlist is read apart (LoadControl): the commands given
  // meanwhile wait in the slot's door, and a new load replaces the read
  // (the door names what was given for it).
  bool Waits() const override { return tracks_.Reading(); }
  std::optional<std::string> ReadALoadReplaces() const override;

  // ---- Browser mode.
  // The status report of the browser page in the current web request: keeps
  // the report, gives a browser that reports "y" for the first time a client
  // slot, and while the browser has nothing loaded sends it the current
  // playlist again (at most every 10 s per browser): the one the request's
  // playlist record names or, while that is empty, the one this player
  // loaded last. A browser whose page before played that playlist is sent,
  // with it, the item that page last reported and the place it had reached
  // (paused where it was paused, stopped on its item where it was stopped),
  // and the first page of the program's run the item, place and state the
  // slot was kept in. Throws what the request values or the user script
  // throw.
  void WMPClient();
  // The page of the latest request's browser that played is gone (it left,
  // or another page took the browser's player): where it was (its item,
  // place and state) is kept for the browser's next page of this player,
  // which starts empty, and its place with the slot's kept entry; the player
  // reads as unloaded, at once, until a page reports.
  void BrowserPageGone();
  // The page of the latest request's browser that played leaves with a
  // word, which carries its last report (where it was as it went): kept as
  // BrowserPageGone keeps a page's place.
  void BrowserPageLeft();
  // The browser's page at `address` went while it played, and no page of
  // that browser took the music since.
  bool LeftPlaying(const std::string& address) const;

  enum class Mode {
    kRemote,
    kLocalControl,
    kBrowser
  };
  Mode CurrentMode() const noexcept;
  const std::string& PlaylistName() const noexcept { return playlist_name_; }

 private:
  bool Remote() const noexcept { return remote_ && !services_.settings.gServerBuild; }
  // The control, or VbError 91 when the player holds none.
  media::MediaControl& Control() const;
  // The player's number among the media player slots, from 0.
  std::int32_t ControlNumber() const;
  // Appends "Frame.name=hWMP|" and the item with "|" to the commands queued
  // for the browser answered (ClientSlot); dropped when it has no client slot.
  void QueueBrowserCommand(std::string_view item);
  // The client slot of the browser the player's commands are queued for:
  // the page's whose request for its list is answered, while that answer
  // runs (AnsweringPage), else the latest request's browser.
  std::optional<std::int32_t> ClientSlot();
  // Runs `step` as an answer to the page of the browser at `address` (its
  // commands are queued for that browser), also when it runs in the slot's
  // door after that page's request, while another browser asks.
  void AnsweringPage(const std::optional<std::string>& address, const std::function<void()>& step);
  // `step`, a step after a load, as an answer to the page answered now
  // (none: to the browser that asked last when it runs).
  std::function<void()> ForThePageAnswered(std::function<void()> step);
  // The page at `address` asked for its list again: the list `name` is
  // offered to the script's LoadPlaylist hook (its current player
  // `player`), loaded or sent as edited, with where the page before was,
  // then offered to the shuffle and play hooks once loaded.
  void SendListToPage(const std::string& address, const std::string& name, const std::string& player);
  void SendRemote(std::string_view member, const std::string& argument);
  // A transport member (`step`: +1 Next, -1 Previous, which a browser's page
  // is sent as a step).
  void Transport(const remote::Member& member, void (media::MediaControl::*call)(), std::string_view browser_item,
                 int step = 0);

  // ---- Status helpers.
  void ReadRemoteState();
  void ReadBrowserState();
  void ReadLocalState(std::int32_t& play_state);
  void TrackChanged();
  std::string CoverOf(std::string image);

  // ---- Playlists.
  // Reads the record set through `load` (given whether the reader writes
  // its trace lines), failures trapped and logged.
  void LoadWMPPlaylist(const std::function<void(bool debug_mode)>& load);
  // The load of LoadPlaylist: of the file `found` when its check found it
  // (else it is found here).
  void Load(const std::string& sPlaylistName, std::shared_ptr<PlaylistFile> found);
  void BuildPlaylistDictionary();
  // Loads the playlist `sPlaylistName` (its `local_file`; `file` when it was
  // found) into the control (a browser's: with its web copy, which the page
  // is sent) and the record set: the control's items, their dictionary and
  // the web copy are read with the record set in its one read of the file
  // (TrackedPlaylist::AlsoRead), for a long playlist apart from the host
  // thread, taken over by the next poll (the control plays what it played
  // until then).
  void LoadControl(const std::string& sPlaylistName, const std::string& local_file, std::shared_ptr<PlaylistFile> file);
  // Takes over the playlist read apart, when read; the slot's door then
  // lets the commands held for it go on. The player's own effects of a load
  // (a page's resume, the page sent its list) wait for the read in the door
  // as a caller's do (AfterLoad).
  void TakeOverRead();
  void AddToPlaylist(const std::string& filename, bool at_top);

  // ---- The browser's playlist. The browser's player, control 13 and the
  // record set hold the same items in the same order: an edit is made on
  // control 13, written to the web copy (which a new page of the browser is
  // sent) and read into the record set, and queued for the browser as the
  // same edit. True when the edits of the media player go to a browser.
  bool EditsBrowserList() const noexcept;
  // The item of the control's playlist that the browser's page plays: the
  // one the house started there, until the page is heard there (or moving
  // on from where it was), else the one it last reported; -1 when none.
  std::int32_t BrowserItem() const;
  // Puts the sound file before item `at` of the browser's playlist (past
  // the end: after the last), caching it for the browser; with `play` the
  // browser plays it at once.
  void AddForBrowser(const std::string& filename, std::int32_t at, bool play);
  // The web copy and the record set made anew from the control's items.
  void WriteBrowserList();
  // Queues the web copy's address for the browser's player to load, which
  // starts its first item.
  void SendBrowserList();
  // The house started item `item` in the browser's page (a load, a resume,
  // a play of an item, a step, a track put at the top and played): the house
  // knows it from now on, also before the page reports it.
  void StartedInBrowser(std::int32_t item);
  // A step (+1 Next, -1 Previous) the browser's page is sent.
  void SteppedInBrowser(int by);
  // A report of the page: the started item is known from the report once the
  // page is there, or has moved on from the item it was on.
  void SettleStarted();
  // The page was sent the web copy `playlist` (unedited since) and has not
  // reported since: it is on its way to play it.
  bool PageOnItsWayTo(const std::string& playlist) const;
  // Queues, after the web copy's address, the item and place where the
  // browser's page before was, when the copy is the one it played and holds
  // the item.
  struct Resume {
    std::string playlist;  // the web copy the page played
    std::string media;     // the name of its item
    double seconds = 0;    // the place in the item
    bool paused = false;
    bool stopped = false;  // on the item, stopped: nothing sounds
    // Sent to the browser's next page, and how many of that page's reports
    // with an item came since: until the page is heard at the place (or
    // has reported a while), a page that goes away leaves it for the next.
    bool sent = false;
    int reports = 0;
  };
  void SendBrowserResume(const Resume& resume);
  // A transport command given while a browser's next page is to go on
  // where the page before was: that page goes on so (paused, stopped, or
  // playing), as the command's row says (remote::Member::kept).
  void GivenBetweenPages(const remote::Member& member);
  // What the slot was kept on in the program's earlier run, while no page
  // of this run was offered it.
  std::optional<SlotResume::Kept> KeptFromEarlierRun() const;
  // The first page of this program's run that is sent the playlist the
  // slot was kept on goes on where the slot was kept (its item, its place,
  // its state), as the page before it would, once the playlist is read;
  // once a run.
  void SendKeptResume(const std::string& playlist, const std::string& address);
  void ResumeKept(const SlotResume::Kept& kept, const std::string& address);
  // Keeps where the browser's page is: its item (`media`) with the slot's
  // keeper, and its place in that item with the slot's kept entry;
  // KeepReportedPlace, where the page last reported it was.
  void KeepBrowserPlace(const std::string& media, double seconds);
  void KeepReportedPlace();
  // The seconds played of the current track follow the page's report when it
  // plays or pauses that item (not while the house's start of another item
  // is on its way to it).
  void FollowBrowserPlace();
  // A report of the page that was sent the resume of `address`: the resume
  // is done once the page is at its place or has reported a while.
  void SettleResume(const std::string& address);

  PlayerServices services_;
  PlayerListener& listener_;
  bool remote_ = false;
  media::MediaControl* control_ = nullptr;

  TrackedPlaylist tracks_;
  // Item key -> item number in the control's current playlist.
  std::unordered_map<std::string, std::int32_t> dictionary_;
  // The playlist whose read the slot's door waits for.
  std::string loading_url_;
  std::string playlist_name_;

  std::string status_;
  std::int32_t position_ = -1;
  std::int64_t length_ = 0;
  std::int32_t volume_ = -1;  // -1: not known

  RemoteStatusCopies copies_;

  // The browser's last report: its values and the browser's address.
  std::string report_media_;
  std::string report_state_;
  std::string report_duration_;
  std::string report_volume_;
  std::string report_position_;
  std::string report_address_;
  // Where a browser's page that is gone was playing or paused, by the
  // browser's address, until the browser's next page of this player is at
  // that place.
  std::map<std::string, Resume> resumes_;
  // When each browser (by address) was last sent the playlist again.
  std::map<std::string, std::chrono::steady_clock::time_point> reloads_;
  // The name of the web copy of the playlist loaded last, and whether the
  // browser's playlist was edited since: a browser sent the playlist again
  // is then sent the web copy as it stands.
  std::string web_copy_name_;
  bool list_edited_ = false;
  // The playlist is read for a page that plays it on: the page is sent nothing.
  bool page_plays_on_ = false;
  // The item the house last started in the browser's page, the item the
  // page reported then, and when; none once the page reports it or moved on.
  struct Started {
    std::int32_t item = -1;
    std::string from;
    std::chrono::steady_clock::time_point at;
  };
  std::optional<Started> started_;
  // The web copy last sent to the page, while its item started is pending.
  std::string sent_list_;
  // The browser whose page's request for its list is answered now.
  std::optional<std::string> answered_address_;
  // The entry kept from the program's earlier run was offered to a page.
  bool kept_offered_ = false;
};

// The media player of the slot when it plays in the browser; null for any
// other slot or player.
WMP* BrowserPlayerOf(const SlotTable& slots, int slot) noexcept;

}  // namespace kvo
