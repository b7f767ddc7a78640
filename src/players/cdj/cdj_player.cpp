/*
 * Drives the jukebox program by sending it "cdj:" text commands over a link, and mirrors what it
 * reports to home-automation devices. A local slot reads the link's records; a remote one keeps
 * its own copies, which the status setters fill, and forwards its commands to the server. Poll
 * compares the records with the values of the poll before and updates devices on a change.
 * Commands test for a remote slot first, since refusals and program checks concern the local
 * program only.
 */
#include "players/cdj/cdj_player.h"

#include <algorithm>

#include "common/path_text.h"
#include "common/trap.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/winmsg/winmsg.h"
#include "players/cdj/jukebox_albums.h"
#include "players/cdj/jukebox_link.h"
#include "players/cdj/no_jukebox.h"
#include "players/playlist_names.h"
#include "players/slot_programs.h"
#include "players/status_records.h"

namespace kvo {
namespace {

constexpr std::string_view kSize = "cdj:playlist_size";
constexpr std::string_view kPointer = "cdj:playlist_getpointer[cur]";
// A device gets kOn on the poll that finds its text changed, and kOff on a later poll that finds
// no change while the host still reports it on.
constexpr int kOn = 2;
constexpr int kOff = 3;
// 25 checks of 200 ms each: UnloadPlayer waits about 5 seconds at most for the window to go.
constexpr int kUnloadChecks = 25;
constexpr std::int32_t kUnloadWaitMs = 200;

}  // namespace

CDJ::CDJ(const PlayerServices& services) : WithJukeboxCommands(PlayerType::CDJ, ".pla", 0, &services.log), services_(services) {
  // Without a jukebox service the player owns a substitute link, so Link() can return a reference
  // in every case.
  if (services_.jukebox == nullptr) no_jukebox_ = std::make_unique<cdj::NoJukebox>();
}

CDJ::~CDJ() = default;

// ---- Properties.

std::string CDJ::PlaylistIndex() const { return std::to_string(Records().playlist_pointer); }

cdj::JukeboxLink& CDJ::Link() { return services_.jukebox != nullptr ? *services_.jukebox : no_jukebox_->link; }

// The choice is made on each call, because a slot's forwarder can be set after construction. Local
// records belong to the link, so a change made through this reference is seen by whoever else uses
// that link.
cdj::CDJRecords& CDJ::Records() { return IsRemote() ? copies_ : Link().State().records; }

const cdj::CDJRecords& CDJ::Records() const { return const_cast<CDJ*>(this)->Records(); }

// ---- Status members.

Variant CDJ::GetPlayerInfo() {
  Poll();
  const cdj::CDJRecords& records = Records();
  return Variant(BuildPlayerInfo({records.status_text, std::to_string(records.playlist_pointer), ""}));
}

// Brings the devices in line with the records, then remembers what it saw. A failing step leaves
// its variable at the default (an empty caption, say) and the later steps still run.
void CDJ::Poll() {
  // Each step is skipped when it fails, without a log line.
  const auto step = [](const auto& body) { RunTrapped(body, [](const std::exception&) {}); };
  cdj::JukeboxLink* link = &Link();
  if (!IsRemote()) {
    link->NoteWhetherGone();
    // The program is checked only while the status is something other than unloaded, which spares
    // the file lookup once that status shows.
    if (Records().status_text != kStatusUnloaded && ProgramCannotStart()) link->ShowCannotStart();
  }
  cdj::JukeboxHost& host = link->Host();
  cdj::CDJRecords& records = Records();
  cdj::JukeboxSettings settings;
  step([&] { settings = host.Settings(); });
  std::string caption;
  step([&] { caption = Caption(); });
  // An empty house code means there are no devices to address: the whole device part is skipped,
  // the stop countdown included, but the last values are still kept below.
  if (!settings.gHouseCode.empty()) {
    const std::string any_player = settings.gHouseCode + "1";
    const std::string any_playlist = settings.gHouseCode + "2";
    std::string status_device;
    std::string track_device;
    step([&] { status_device = host.PlayerDeviceCode(index(), false); });
    step([&] { track_device = host.PlayerDeviceCode(index(), true); });
    // Each slot has its own status device, while the house code with "1" is shared by all players
    // and shows whichever status changed last.
    if (!status_device.empty()) {
      if (records.status_text != last_status_) {
        step([&] { host.SetDeviceString(status_device, records.status_text); });
        step([&] { host.SetDeviceString(any_player, records.status_text); });
        step([&] { host.UpdateCompositeStatus(status_device, kOn); });
      } else {
        step([&] {
          if (host.IsON(status_device)) host.UpdateCompositeStatus(status_device, kOff);
        });
      }
    }
    const bool pointer_changed = records.playlist_pointer != last_pointer_;
    // The track's caption comes with its announcement, a few seconds after
    // the pointer moved: the devices show it once it is known; so its cover
    // (a stopped jukebox's track has none until it plays).
    if (pointer_changed || caption != last_caption_ || records.cover_name != last_cover_) {
      std::string image;
      step([&] {
        // Without a real cover a random splash picture is used and the device text is the caption
        // alone. Otherwise the picture tag uses the cover path as the pages see it, and
        // ResizeCover gets the same path below the program's html folder. The tag is built before
        // the resize, so a failing resize does not lose it.
        if (records.cover_name == "notfnd.jpg" || records.cover_name.empty()) {
          host.ResizeCover(settings.gAppPath + "/html" + host.GetRandomSplash(), caption);
        } else {
          image = "<img src='" + settings.coverPath + records.cover_name + "' height='16' width='16'>";
          host.ResizeCover(settings.gAppPath + "/html" + settings.coverPath + records.cover_name, caption);
        }
      });
      if (!track_device.empty()) {
        step([&] { host.SetDeviceString(track_device, image + caption); });
        step([&] { host.SetDeviceString(any_playlist, image + caption); });
        step([&] { host.ToggleDevice(track_device); });
        step([&] { host.ToggleDevice(any_playlist); });
        step([&] { host.UpdateCompositeStatus(track_device, kOn); });
      }
      // Counts tracks down to a pause. With a StopCount of 2, the first pointer move leaves 1 and
      // the second leaves 0 and pauses. A change of caption or cover alone does not count, or one
      // track would be counted twice.
      step([&] {
        if (pointer_changed && StopCount() > 0) {
          SetStopCount(static_cast<std::int16_t>(StopCount() - 1));
          if (StopCount() == 0) Self().PausePlayer();
        }
      });
    } else if (!track_device.empty()) {
      step([&] {
        if (host.IsON(track_device)) host.UpdateCompositeStatus(track_device, kOff);
      });
    }
  }
  // Stored even when a device step failed, so a failed update is not tried again until the value
  // next changes.
  last_status_ = records.status_text;
  last_pointer_ = records.playlist_pointer;
  last_caption_ = caption;
  last_cover_ = records.cover_name;
}

// Starts from true, so a query that fails counts as running and no command is refused because of
// it.
bool CDJ::ProgramRuns() {
  bool running = true;
  RunTrapped([&] { running = Link().Host().JukeboxProgramRuns(); }, [](const std::exception&) noexcept {});
  return running;
}

// A running program needs no file check: a missing path matters only when the program would have
// to be started.
std::optional<std::string> CDJ::ProgramCannotStart() {
  if (ProgramRuns()) return std::nullopt;
  return MissingProgramFile(ExecutableFile(), services_.settings.gLocalComputer);
}

bool CDJ::MayStillSay() { return IsRemote() || ProgramRuns(); }

std::optional<std::string> CDJ::ProgramGone() {
  if (!Link().ProgramGone()) return std::nullopt;
  return "the jukebox program is not running";
}

// The text is built differently per slot: a local one has it ready in the link's state, a remote
// one derives it from its record copies. An empty answer means that no track is known.
std::string CDJ::Caption() {
  if (!IsRemote()) return Link().State().caption;
  // A stopped jukebox names no track (its server's current-track record is
  // empty): its devices show the item at its pointer, where a "next" given
  // meanwhile moved it.
  if (Records().status_text == kStatusStopped) {
    if (std::optional<std::string> at_pointer = RemoteItemAtPointer()) return *at_pointer;
  }
  // A remote jukebox's caption is in the copy of its current-track record.
  const std::optional<CurrentTrackRecord> current = ParseCurrentTrack(FromTemplateForm(copies_.current_text));
  // Only a record lacking both artist and track is dropped; with one of them missing the dash
  // stays, as in " - Title".
  if (!current || (current->artist.empty() && current->track.empty())) return {};
  return current->artist + " - " + current->track;
}

std::optional<std::string> CDJ::RemoteItemAtPointer() {
  // The copy of the server's playlist record, its items numbered from 1.
  const std::optional<PlaylistRecord> playlist = ParsePlaylist(FromTemplateForm(copies_.playlist_text));
  if (!playlist) return std::nullopt;
  // Positions are compared as text, so pointer 7 matches an item whose position is exactly "7". A
  // pointer outside the list finds nothing, and Caption falls back to the current-track record.
  const std::string position = std::to_string(copies_.playlist_pointer);
  const auto item = std::find_if(playlist->items.begin(), playlist->items.end(),
                                 [&](const PlaylistItemFields& fields) { return fields.position == position; });
  if (item == playlist->items.end() || (item->artist.empty() && item->track.empty())) return std::nullopt;
  return item->artist + " - " + item->track;
}

std::string CDJ::GetPlayerStatus() { return Records().status_text; }

// True only for a local slot in the server build whose jukebox has not reported yet. The status
// members then answer kSameRecord rather than an empty record, which would read as an empty
// playlist or no track.
bool CDJ::AwaitsReport(bool reported) const { return services_.settings.gServerBuild && !IsRemote() && !reported; }

PlaylistStatus CDJ::GetPlaylistStatus() {
  if (AwaitsReport(Link().State().playlist_reported)) return PlaylistStatus(std::string(kSameRecord));
  const std::string& text = Records().playlist_text;
  // The record's fields are names the pages and devices show: cleaned like any other name.
  return PlaylistStatus(text.empty() ? EmptyPlaylistRecord() : services_.names.NoNasties(FromTemplateForm(text)));
}

Variant CDJ::GetCurrentStatus() {
  if (AwaitsReport(Link().State().current_reported)) return Variant(std::string(kSameRecord));
  const std::string& text = Records().current_text;
  return Variant(text.empty() ? EmptyCurrentTrackRecord() : FromTemplateForm(text));
}

std::string CDJ::GetCurrentVolume() { return services_.script.ScriptCurrentVolume(index()).value_or(std::string()); }

// The counterpart of GetPlayerInfo on the receiving side. The record's length field is taken as
// the cover name, and a position that is not numeric leaves the pointer as it was.
void CDJ::SetPlayerInfo(const std::string& sText) {
  if (sText.empty()) return;
  const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(sText);
  // No status word: the server's jukebox has not reported yet (it is linking
  // up with a restarted server); the copy stays what the jukebox said last.
  if (!record || record->status.empty()) return;
  cdj::CDJRecords& records = Records();
  records.status_text = record->status;
  if (IsNumeric(record->position)) records.playlist_pointer = ToInteger(Variant(record->position));
  records.cover_name = record->length;
}

void CDJ::SetPlayerStatus(const std::string& sText) { Records().status_text = sText; }

void CDJ::SetPlaylistStatus(const std::string& sText) { StoreReceivedRecord(Records().playlist_text, sText); }

void CDJ::SetCurrentStatus(const std::string& sText) { StoreReceivedRecord(Records().current_text, sText); }

// ---- Commands.

void CDJ::Send(std::initializer_list<std::string_view> commands) {
  cdj::JukeboxLink& link = Link();
  for (const std::string_view command : commands) link.SlinkeSendEx(std::string(command));
}

// The command goes first, so the size and pointer asked for after it are requested once the change
// has been sent.
void CDJ::SendAndReport(const std::string& command) { Send({command, kSize, kPointer}); }

void CDJ::Forward(std::string_view member) { services_.remote.RemoteCommand(index(), std::string(member)); }

// Joins member and argument with the configured separator: the member name, gEOT, then the
// argument as given.
void CDJ::Forward(std::string_view member, const std::string& argument) {
  services_.remote.RemoteSend(index(), std::string(member) + services_.settings.gEOT + argument);
}

// Starts the jukebox program unless its window exists or a start is under way. Failures are logged
// step by step and do not reach the caller, so LoadPlaylist goes on to send its commands even
// after a failed start.
void CDJ::LoadPlayer() {
  if (IsRemote()) return Forward("LoadPlayer");
  const auto step = [&](const auto& body) {
    RunTrapped(body, [&](const std::exception& error) { services_.log.LogError("CDJ LoadPlayer", error); });
  };
  bool gServerBuild = false;
  step([&] { gServerBuild = Link().Host().Settings().gServerBuild; });
  if (!gServerBuild) step([&] { Link().EnsureInitialized(); });
  // Starts from true, so a failed window search does not lead to a second program being launched.
  bool running = true;
  step([&] {
    running = !services_.windows.Get().FindWindowsLike(cdj::kJukeboxWindowClassPrefix, cdj::kJukeboxWindowTitle).empty();
  });
  // One started for a load given just before is on its way: a second
  // program would play the same slot beside it.
  if (running || Link().ProgramStarting()) return;
  step([&] { Link().Host().StartLoadTimeout(); });
  Link().ProgramStarted();
  if (!gServerBuild) step([&] { Link().State().records.status_text.clear(); });
  // A network path naming this computer (as the remote server keeps them)
  // starts the local program. It is kept as the program of the CDJ slots
  // (written down, none started beside one still starting, ended with the
  // program), not left to run on by itself as a program the host launches.
  step([&] {
    services_.launcher.StartSlotProgram(kJukeboxProgram,
                                        LocalFormOfPath(ExecutableFile(), services_.settings.gLocalComputer), {});
  });
}

// Asks the program to exit, then waits until the slot's window is gone. The handle is zeroed only
// when the window was seen to be gone; if it outlasts the wait, the handle stays. With handle 0
// there is no window to watch, so the call returns at once.
void CDJ::UnloadPlayer() {
  if (IsRemote()) return Forward("UnloadPlayer");
  const auto step = [&](const auto& body) {
    RunTrapped(body, [&](const std::exception& error) {
      services_.log.WriteLog("kvoMusic", Name() + " UnloadPlayer " + error.what());
    });
  };
  step([&] { Send({"cdj:exit"}); });
  if (Handle() == 0) return;
  step([&] {
    const winmsg::Desktop& desktop = services_.windows.Get();
    for (int check = 0; check < kUnloadChecks; ++check) {
      if (!desktop.IsWindow(Handle())) {
        SetHandle(0);
        return;
      }
      services_.loop.WaitDispatching(kUnloadWaitMs);
    }
  });
}

// Throws where other commands refuse with a log line, so the caller learns that nothing was
// loaded. The name is checked before the remote branch, so an unsafe one is not forwarded either.
void CDJ::LoadPlaylist(const std::string& sPlaylistName) {
  if (!IsSafePathName(sPlaylistName)) {
    throw VbError(kErrInvalidCall, "Invalid procedure call or argument: playlist name " + sPlaylistName);
  }
  if (IsRemote()) return Forward("LoadPlaylist", sPlaylistName);
  if (const std::optional<std::string> why = ProgramCannotStart()) {
    throw VbError(kErrFileNotFound, Name() + " cannot load " + sPlaylistName + ": " + *why + "; nothing was loaded");
  }
  // The file is read whole before anything changes: one that is missing,
  // unreadable or names no album of the library leaves what plays playing,
  // and the caller hears why.
  const std::string own_library = Link().Host().Settings().own_library;
  const std::string file_name =
      PlaylistFileToLoad(services_.settings.PlaylistPath, services_.settings.gLocalComputer, sPlaylistName,
                         cdj::AlbumsOfLibrary(own_library.empty() ? services_.settings.gLibraryDatabase : own_library))
          .file_name;
  Self().LoadPlayer();
  // These go out only after the file was accepted and LoadPlayer was called; sent earlier, they
  // would silence the jukebox for a playlist that then fails to load.
  Send({"cdj:playlist_stop", "cdj:playlist_clear"});
  Link().SlinkeSendEx("cdj:playlist_load[" + file_name + "]");
}

void CDJ::SavePlaylist(const std::string& sFileName) {
  if (IsRemote()) return Forward("SavePlaylist", sFileName);
  if (Refuses("SavePlaylist")) return;
  Send({"cdj:playlist_save"});
}

void CDJ::ClearPlaylist() {
  if (IsRemote()) return Forward("ClearPlaylist");
  if (Refuses("ClearPlaylist")) return;
  // Only the size is asked for afterwards, not the pointer.
  Send({"cdj:playlist_mode[manual]", "cdj:playlist_clear", kSize});
}

// The three add members differ only in the place word sent: top, bottom or next. The answer is an
// empty Variant in every case, also after a refusal, so callers cannot tell success from it.
Variant CDJ::PlaylistAddTop(const std::string& filename) {
  if (IsRemote()) {
    Forward("PlaylistAddTop", filename);
  } else if (!Refuses("PlaylistAddTop")) {
    SendAndReport("cdj:playlist_insert[top," + filename + "]");
  }
  return {};
}

Variant CDJ::PlaylistAddBottom(const std::string& filename) {
  if (IsRemote()) {
    Forward("PlaylistAddBottom", filename);
  } else if (!Refuses("PlaylistAddBottom")) {
    SendAndReport("cdj:playlist_insert[bottom," + filename + "]");
  }
  return {};
}

Variant CDJ::PlaylistAddNext(const std::string& filename) {
  if (IsRemote()) {
    Forward("PlaylistAddNext", filename);
  } else if (!Refuses("PlaylistAddNext")) {
    SendAndReport("cdj:playlist_insert[next," + filename + "]");
  }
  return {};
}

void CDJ::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  if (IsRemote()) return Forward("PlayPlaylistItem", std::to_string(iPlaylistIndex));
  if (Refuses("PlayPlaylistItem")) return;
  // Item 3 sends "cdj:playlist_pointer[3]", then the size and pointer requests.
  SendAndReport("cdj:playlist_pointer[" + std::to_string(iPlaylistIndex) + "]");
}

// Playback stops before the search is set up, and the play command comes last. The query is placed
// between the brackets as given.
void CDJ::Search(const std::string& sQuery) {
  if (IsRemote()) return Forward("Search", sQuery);
  if (Refuses("Search")) return;
  Link().SlinkeSendEx("cdj:playlist_stop");
  Link().SlinkeSendEx("cdj:search_mode[track]");
  Link().SlinkeSendEx("cdj:search[" + sQuery + "]");
  Send({"cdj:playlist_clear", "cdj:playlist_mode[random]", kPointer, "cdj:playlist_play"});
}

// The members without argument: the member's name and what a local player sends.
#define KVO_CDJ_COMMAND(member, ...)         \
  void CDJ::member() {                       \
    if (IsRemote()) return Forward(#member); \
    if (Refuses(#member)) return;            \
    Send({__VA_ARGS__});                     \
  }

// The member's own name serves both as the word forwarded to the server and as the key Refuses
// looks up, so renaming a member here changes both. NextTrack, for example, forwards "NextTrack"
// when remote; locally it sends "cdj:playlist_next" and then asks for size and pointer. Commands
// that leave out those two requests, such as PausePlayer, send just what is listed.
KVO_CDJ_COMMAND(PlayPlaylist, "cdj:playlist_play", kSize, kPointer)
KVO_CDJ_COMMAND(ExplodeAlbum, "cdj:playlist_explode[cur]", kSize, kPointer)
KVO_CDJ_COMMAND(CondenseAlbum, "cdj:playlist_condense[cur]", kSize, kPointer)
KVO_CDJ_COMMAND(PreviewPlaylist, "cdj:playlist_preview[toggle]")
KVO_CDJ_COMMAND(LoopPlaylist, "cdj:playlist_loop[toggle]")
KVO_CDJ_COMMAND(PrevTrack, "cdj:playlist_prev", kSize, kPointer)
KVO_CDJ_COMMAND(NextTrack, "cdj:playlist_next", kSize, kPointer)
KVO_CDJ_COMMAND(AlternateChanger, "cdj:playlist_alternate", kSize, kPointer)
KVO_CDJ_COMMAND(OptimizeChanger, "cdj:playlist_optimize", kSize, kPointer)
KVO_CDJ_COMMAND(ShufflePlaylist, "cdj:playlist_shuffle", kSize, kPointer)
KVO_CDJ_COMMAND(AwakenPlayer, "cdj:awaken")
KVO_CDJ_COMMAND(SleepPlayer, "cdj:sleep", "cdj:getstate")
KVO_CDJ_COMMAND(PlayPlayer, "cdj:playlist_play")
KVO_CDJ_COMMAND(PausePlayer, "cdj:playlist_pause")
KVO_CDJ_COMMAND(StopPlayer, "cdj:playlist_stop")
KVO_CDJ_COMMAND(PlayerMode, "cdj:playlist_mode[random]")
KVO_CDJ_COMMAND(PlayerMuteToggle, "cdj:mute[toggle]")
KVO_CDJ_COMMAND(VolumeUp, "cdj:vol+")
KVO_CDJ_COMMAND(VolumeDown, "cdj:vol-")

#undef KVO_CDJ_COMMAND

}  // namespace kvo
