/*
 * Stands in front of a player that has a server elsewhere: commands are noted for a later resume,
 * then sent to the server or, when their name is on the not-forwarded list, run on the wrapped
 * player. A playlist load stays open until the server answers, and the slot's entrance is told
 * when that wait ends. The server's reports come in through SetPlayerInfo, which stores them in
 * the wrapped player, drops them, or has the earlier playlist loaded again or put back at its
 * place. What the slot plays is saved in kept_slots, where a later forwarder for the same slot and
 * program finds it.
 */
#include "players/remote_forwarder.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "players/playlist_names.h"
#include "players/status_records.h"
#include "remote_protocol/members.h"
#include "remote_protocol/messages.h"

namespace kvo {
namespace {

// The load is sent and later asked after under this one name, so the two cannot drift apart.
constexpr const remote::Member& kLoadPlaylist = remote::MemberNamed("LoadPlaylist");

}  // namespace

// not_forwarded_ is a span and owns nothing: the array of names must outlive this object. Without
// `resumes`, resume_ stays empty and nothing is recorded or restored.
RemoteForwarder::RemoteForwarder(std::shared_ptr<BasicPlayer> player, const PlayerServices& services,
                                 std::span<const std::string_view> not_forwarded, bool resumes)
    : ForwardingPlayer(std::move(player)), services_(services), not_forwarded_(not_forwarded) {
  // A jukebox's player-info position is its playlist pointer, from 1.
  if (resumes) resume_.emplace(Own().Type() == PlayerType::CDJ ? 1 : 0);
  Own().SetSelf(*this);
  // What the slot's earlier player, or the program's earlier run, gave it.
  if (resume_ && services_.kept_slots != nullptr) {
    // The key (slot, kind, program file) must stay the same as the one KeepWhatItPlays stores
    // under, or the state is not found again.
    if (const auto kept = services_.kept_slots->Recall(index(), {Own().Type(), ExecutableFile()})) {
      resume_->Recall(*kept);
      // Set only when a playlist came back from an earlier run; the first report in SetPlayerInfo
      // uses it up.
      earlier_run_ = kept->played_on == SlotResume::kEarlierRun && !resume_->Playlist().empty();
    }
  }
}

// Runs before it is known whether the command is sent, so commands run by the wrapped player are
// recorded too. The state is saved only when Given answers true.
void RemoteForwarder::Note(const remote::Member& member, std::int16_t item) {
  if (resume_ && resume_->Given(member, item)) KeepWhatItPlays();
}

void RemoteForwarder::NoteLoaded(const std::string& playlist) {
  if (!resume_) return;
  resume_->Loaded(playlist);
  KeepWhatItPlays();
}

void RemoteForwarder::KeepWhatItPlays() {
  if (resume_ && services_.kept_slots != nullptr) {
    services_.kept_slots->Keep(index(), {Own().Type(), ExecutableFile()}, resume_->ToKeep());
  }
}

// The wrapped player is shared and may outlive this object, so it must not be left pointing at a
// destroyed forwarder.
RemoteForwarder::~RemoteForwarder() { Own().SetSelf(Own()); }

bool RemoteForwarder::Forwards(std::string_view member) const noexcept {
  return std::ranges::find(not_forwarded_, member) == not_forwarded_.end();
}

// False means nothing was sent and the caller has to run the command on the wrapped player itself.
bool RemoteForwarder::Send(const remote::Member& member) {
  if (!Forwards(member.name)) return false;
  services_.remote.RemoteCommand(index(), std::string(member.name));
  return true;
}

// The frame is the member name, gEOT and the argument: item 3 goes out as "PlayPlaylistItem",
// gEOT, "3". False has the same meaning as for Send.
bool RemoteForwarder::SendWith(const remote::Member& member, const std::string& argument) {
  if (!Forwards(member.name)) return false;
  services_.remote.RemoteSend(index(), std::string(member.name) + services_.settings.gEOT + argument);
  return true;
}

void RemoteForwarder::LoadPlayer() {
  constexpr const remote::Member& kMember = remote::MemberNamed("LoadPlayer");
  Note(kMember);
  if (!Forwards(kMember.name)) return Own().LoadPlayer();
  // The link is asked to connect before the frame is handed to it, as for a playlist load.
  services_.remote.RemoteConnect(index());
  Send(kMember);
}

void RemoteForwarder::LoadPlaylist(const std::string& sPlaylistName) {
  Note(kLoadPlaylist);
  if (!Forwards(kLoadPlaylist.name)) {
    // A name that is not accepted is still passed on, but is not recorded as what the slot plays.
    if (IsSafePlaylistName(sPlaylistName)) NoteLoaded(sPlaylistName);
    return Own().LoadPlaylist(sPlaylistName);
  }
  if (!AcceptPlaylistName(*this, services_.log, kLoadPlaylist.name, sPlaylistName)) return;
  services_.remote.RemoteConnect(index());
  SendWith(kLoadPlaylist, sPlaylistName);
  // Its server's answer says whether it loaded; one that cannot come (a
  // link that refused the frame) is not waited for.
  if (services_.remote.Awaits(index(), kLoadPlaylist.name)) {
    // Nothing is recorded as loaded yet: EndAwaitedLoad does that once the answer, or a report in
    // its place, arrives.
    awaited_load_ = sPlaylistName;
    return;
  }
  // With no answer to wait for, the load counts as done at once.
  Loaded(sPlaylistName);
}

// loaded_on is the link's LinkUps count at the time of the server's answer; 0 takes the plain
// path, which records the playlist without a connection. The wrapped player is told in either
// case, also when there is no resume state.
void RemoteForwarder::Loaded(const std::string& sPlaylistName, std::uint32_t loaded_on) {
  if (resume_ && loaded_on != 0) {
    resume_->LoadedOn(sPlaylistName, loaded_on);
    KeepWhatItPlays();
  } else {
    NoteLoaded(sPlaylistName);
  }
  Own().RemotePlaylistLoaded(sPlaylistName);
}

void RemoteForwarder::LoadAnswered(const std::string& result) {
  // The server loaded it on the connection it answers on: its player plays
  // it from now on, even while its program still starts, and a server that
  // ends before it answers so is given it again when it comes back.
  if (answers_of_loads_taken_back_ > 0) {
    // This answer belongs to a load that was taken back. If "a.m3u" is sent, taken back and
    // followed by "b.m3u", the first answer lowers the count from 1 to 0 and ends here; the second
    // ends the wait for "b.m3u".
    --answers_of_loads_taken_back_;
    return;
  }
  // An empty result means the server did not load it. With no load awaited, the answer changes
  // nothing.
  if (awaited_load_) EndAwaitedLoad(!result.empty(), services_.remote.LinkUps(index()));
}

// A load that still waits for its server is the one to take back; otherwise the wrapped player
// decides.
std::optional<Player::LoadTakenBack> RemoteForwarder::LoadToTakeBack(const PlaylistFound& newer) {
  if (!awaited_load_) return Own().LoadToTakeBack(newer);
  return LoadTakenBack{*awaited_load_, true};
}

void RemoteForwarder::TakeBackLoad() {
  if (!awaited_load_) return Own().TakeBackLoad();
  awaited_load_.reset();
  // The frame is already with the link, so its answer may still come. Counting it lets
  // LoadAnswered tell it from the answer to a newer load.
  ++answers_of_loads_taken_back_;
}

void RemoteForwarder::SetEntrance(SlotEntrance* entrance) {
  entrance_ = entrance;
  // Both hold the same entrance, since commands that are not forwarded run in the wrapped player.
  Own().SetEntrance(entrance);
}

// Nothing returned means the command may still be carried out; otherwise the text is the reason it
// is not.
std::optional<std::string> RemoteForwarder::WhyNotCarriedOut(std::chrono::system_clock::time_point given) const {
  if (!services_.remote.TooOldToSend(given)) return std::nullopt;
  return "not sent: given more than " +
         std::to_string(services_.remote.ResendWindow().value_or(std::chrono::seconds(0)).count()) +
         " s ago, while its server did not answer a playlist load";
}

void RemoteForwarder::EndAwaitedLoad(bool loaded, std::uint32_t loaded_on) {
  // Callers must have checked that a load is awaited, as an empty optional may not be read. It is
  // emptied before anything else runs, so a command let through by the entrance below can start a
  // new load without it being wiped here.
  const std::string playlist = *std::exchange(awaited_load_, std::nullopt);
  // Recorded before the entrance hears of the end, so commands that waited find the new playlist
  // in place.
  if (loaded) Loaded(playlist, loaded_on);
  if (entrance_ == nullptr) return;
  entrance_->LoadEnded(loaded);
  // A load given meanwhile awaits its own answer: the rest wait with it.
  entrance_->WaitOver();
}

void RemoteForwarder::SavePlaylist(const std::string& sFileName) {
  constexpr const remote::Member& kMember = remote::MemberNamed("SavePlaylist");
  Note(kMember);
  if (!Forwards(kMember.name)) return Own().SavePlaylist(sFileName);
  // The name is checked only on the way to the server; a save that is not forwarded returned above
  // with the name as given.
  if (!AcceptPlaylistName(*this, services_.log, kMember.name, sFileName)) return;
  SendWith(kMember, sFileName);
}

// The simple commands from here on share one pattern: note it, try to send it, and run it on the
// wrapped player only if it was not sent. Doing both would carry it out twice.
void RemoteForwarder::UnloadPlayer() {
  constexpr const remote::Member& kMember = remote::MemberNamed("UnloadPlayer");
  Note(kMember);
  if (!Send(kMember)) Own().UnloadPlayer();
}
void RemoteForwarder::ClearPlaylist() {
  constexpr const remote::Member& kMember = remote::MemberNamed("ClearPlaylist");
  Note(kMember);
  if (!Send(kMember)) Own().ClearPlaylist();
}
void RemoteForwarder::PlayPlaylist() {
  constexpr const remote::Member& kMember = remote::MemberNamed("PlayPlaylist");
  Note(kMember);
  if (!Send(kMember)) Own().PlayPlaylist();
}
void RemoteForwarder::PlayPlayer() {
  constexpr const remote::Member& kMember = remote::MemberNamed("PlayPlayer");
  Note(kMember);
  if (!Send(kMember)) Own().PlayPlayer();
}
void RemoteForwarder::PausePlayer() {
  constexpr const remote::Member& kMember = remote::MemberNamed("PausePlayer");
  Note(kMember);
  if (!Send(kMember)) Own().PausePlayer();
}
void RemoteForwarder::StopPlayer() {
  constexpr const remote::Member& kMember = remote::MemberNamed("StopPlayer");
  Note(kMember);
  if (!Send(kMember)) Own().StopPlayer();
}
void RemoteForwarder::NextTrack() {
  constexpr const remote::Member& kMember = remote::MemberNamed("NextTrack");
  Note(kMember);
  if (!Send(kMember)) Own().NextTrack();
}
void RemoteForwarder::PrevTrack() {
  constexpr const remote::Member& kMember = remote::MemberNamed("PrevTrack");
  Note(kMember);
  if (!Send(kMember)) Own().PrevTrack();
}
void RemoteForwarder::ShufflePlaylist() {
  constexpr const remote::Member& kMember = remote::MemberNamed("ShufflePlaylist");
  Note(kMember);
  if (!Send(kMember)) Own().ShufflePlaylist();
}
void RemoteForwarder::LoopPlaylist() {
  constexpr const remote::Member& kMember = remote::MemberNamed("LoopPlaylist");
  Note(kMember);
  if (!Send(kMember)) Own().LoopPlaylist();
}
void RemoteForwarder::VolumeUp() {
  constexpr const remote::Member& kMember = remote::MemberNamed("VolumeUp");
  Note(kMember);
  if (!Send(kMember)) Own().VolumeUp();
}
void RemoteForwarder::VolumeDown() {
  constexpr const remote::Member& kMember = remote::MemberNamed("VolumeDown");
  Note(kMember);
  if (!Send(kMember)) Own().VolumeDown();
}

void RemoteForwarder::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  constexpr const remote::Member& kMember = remote::MemberNamed("PlayPlaylistItem");
  // The item goes into the note as well, so that a resume can return to it.
  Note(kMember, iPlaylistIndex);
  if (!SendWith(kMember, std::to_string(iPlaylistIndex))) Own().PlayPlaylistItem(iPlaylistIndex);
}

Variant RemoteForwarder::PlaylistAddTop(const std::string& filename) {
  constexpr const remote::Member& kMember = remote::MemberNamed("PlaylistAddTop");
  Note(kMember);
  // A sent command answers an empty variant at once, as no reply is waited for; only the wrapped
  // player can give a real answer.
  return SendWith(kMember, filename) ? Variant() : Own().PlaylistAddTop(filename);
}

Variant RemoteForwarder::PlaylistAddBottom(const std::string& filename) {
  constexpr const remote::Member& kMember = remote::MemberNamed("PlaylistAddBottom");
  Note(kMember);
  return SendWith(kMember, filename) ? Variant() : Own().PlaylistAddBottom(filename);
}

Variant RemoteForwarder::PlaylistAddNext(const std::string& filename) {
  constexpr const remote::Member& kMember = remote::MemberNamed("PlaylistAddNext");
  Note(kMember);
  return SendWith(kMember, filename) ? Variant() : Own().PlaylistAddNext(filename);
}

void RemoteForwarder::Search(const std::string& sQuery) {
  constexpr const remote::Member& kMember = remote::MemberNamed("Search");
  Note(kMember);
  if (!SendWith(kMember, sQuery)) Own().Search(sQuery);
}

// Takes a report of what the server's player does and decides what the slot shows. It first
// settles a load whose answer is lost, since the resume state has to know the playlist before it
// judges the report.
void RemoteForwarder::SetPlayerInfo(const std::string& sText) {
  // The load's answer was lost (the server answered a later frame, or the
  // link gave the frame up): the poll shows what the server plays.
  if (!services_.remote.Awaits(index(), kLoadPlaylist.name)) {
    // No answer is due any more, so none can come for a load taken back either. A count left at 1
    // would swallow the answer to the next load.
    answers_of_loads_taken_back_ = 0;
    if (awaited_load_) EndAwaitedLoad(true);
  }
  // Without a resume state there is nothing to compare with, and the report is stored as it is.
  if (!resume_) return Own().SetPlayerInfo(sText);
  const SlotResume::Answer answer = resume_->Reported(sText, services_.remote.LinkUps(index()));
  // Saved after Reported, which may have changed the state, and before the answer is acted on.
  KeepWhatItPlays();
  // The program's first answer in this run: a server that played on is where the slot is.
  if (std::exchange(earlier_run_, false) && answer == SlotResume::Answer::kStore && !resume_->Resuming()) {
    // The exchange above clears the flag whatever the answer was, so a report that cannot be read,
    // or that shows nothing loaded, uses up the one chance for this line.
    const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(sText);
    if (record && record->status != kStatusUnloaded && !record->status.empty()) {
      services_.log.WriteLog("kvoMusic", Name() + ": " + resume_->BackLine() + " (its server played on)");
    }
  }
  switch (answer) {
    case SlotResume::Answer::kStore:
      if (resume_->TakeGaveUp()) {
        services_.log.WriteLog("kvoMusic", Name() + ": its server did not play " + PrintableName(resume_->Playlist()) +
                                               " again; the slot shows what the server answers");
      }
      if (resume_->TakeBack()) {
        services_.log.WriteLog("kvoMusic", Name() + ": " + resume_->BackLine());
      }
      // Only this case hands the report on; in the others the wrapped player keeps the info it
      // had.
      Own().SetPlayerInfo(sText);
      break;
    case SlotResume::Answer::kKeep: break;
    case SlotResume::Answer::kRestore: Restore(); break;
    case SlotResume::Answer::kPlace: Place(); break;
  }
}

// True only when the restore failed and the slot was emptied. A restored playlist needs nothing
// here: the reports that follow show it. An answer that comes when no resume is under way is
// ignored.
bool RemoteForwarder::RestoreAnswered(const std::string& result) {
  if (!resume_ || !resume_->Resuming() || result == remote::kRestored) return false;
  // Copied before Restored(false), so the log lines do not depend on what that call leaves in the
  // state.
  const std::string playlist = PrintableName(resume_->Playlist());
  resume_->Restored(false);
  KeepWhatItPlays();
  if (result == remote::kNotRestored) {
    services_.log.WriteLog("kvoMusic", Name() + ": its server was given another playlist since it came back; " +
                                           playlist + " is not loaded again");
    // The server has a playlist of its own by now, so the slot is not emptied; later reports show
    // what it is.
    return false;
  }
  services_.log.WriteLog("kvoMusic", Name() + ": its server could not load " + playlist +
                                         " again; the slot holds nothing loaded");
  // Undoes the RemotePlaylistLoaded that Restore gave in advance.
  Own().RemotePlaylistGone();
  return true;
}

// Its one line comes with the outcome: back, refused, not played, or not loadable.
void RemoteForwarder::Restore() {
  services_.remote.RemoteConnect(index());
  // Where the slot was goes with it: the server puts it there as it loads it.
  const remote::RestorePlace place{resume_->Item(), resume_->Status()};
  // Playlist, item and status travel in one frame, so no separate commands to place it are sent
  // from here.
  services_.remote.RemoteSend(index(), std::string(remote::kRestorePlaylist) + services_.settings.gEOT +
                                           remote::RestoreArgument(resume_->Playlist(), place));
  // Told before the server answers; RestoreAnswered takes it back if the load fails.
  Own().RemotePlaylistLoaded(resume_->Playlist());
}

// Puts a loaded playlist back at its item and status by giving the ordinary commands.
void RemoteForwarder::Place() {
  // The calls below note what they ask, ending where the slot was; they pass
  // the slot's door, in their turn.
  const SlotResume wanted = *resume_;
  // `wanted` is a copy because the commands below pass through Note, which can change resume_:
  // after PlayPlaylistItem, the status read there might no longer be the one to return to.
  const bool stopped = wanted.Status() == kStatusStopped;
  // With an entrance, the command is handed over to it instead of being called directly. Each
  // closure captures the item by value, since `wanted` is gone once Place returns.
  const auto give = [this](const remote::Member& member, std::function<void()> call) {
    if (entrance_ == nullptr) return call();
    entrance_->Enter(member, std::move(call));
  };
  // Paused at item 4 gives PlayPlaylistItem 4, then PausePlayer; playing at 4 gives only the
  // first. Stopped at 4 gives PlayPlaylistItem 4, then StopPlayer, while stopped at item 1 needs
  // StopPlayer alone.
  if (!stopped || wanted.Item() > 1) {
    give(remote::MemberNamed("PlayPlaylistItem"), [this, item = wanted.Item()] { PlayPlaylistItem(item); });
  }
  // Has to follow the item command, which would otherwise start play again after the pause or
  // stop.
  if (wanted.Status() == kStatusPaused) {
    give(remote::MemberNamed("PausePlayer"), [this] { PausePlayer(); });
  } else if (stopped) {
    give(remote::MemberNamed("StopPlayer"), [this] { StopPlayer(); });
  }
}

}  // namespace kvo
