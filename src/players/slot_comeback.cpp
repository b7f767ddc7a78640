#include "players/slot_comeback.h"

#include <any>
#include <atomic>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/background_jobs.h"
#include "common/event_loop.h"
#include "common/path_text.h"
#include "common/vb.h"
#include "players/playable_tracks.h"
#include "players/player_registry.h"
#include "players/playlist_names.h"
#include "players/playlist_read.h"
#include "players/status_records.h"
#include "players/tracked_playlist.h"

namespace kvo {

SlotComeback::SlotComeback(std::shared_ptr<BasicPlayer> player, const PlayerServices& services,
                           PlayerListener& listener)
    : ForwardingPlayer(std::move(player)),
      services_(services),
      listener_(listener),
      scripted_(KindOf(Own().Type()).comes_back == Comeback::kScripted),
      asks_(KindOf(Own().Type()).comes_back == Comeback::kAsked),
      resume_(Own().Type() == PlayerType::CDJ ? 1 : 0) {
  Own().SetKeeper(this);
  if (services_.kept_slots == nullptr) return;
  if (const auto kept = services_.kept_slots->Recall(index(), {Own().Type(), ExecutableFile()})) {
    resume_.Recall(*kept);
    // Kept by the program's earlier run: the slot is to come back.
    recalled_ = kept->played_on == SlotResume::kEarlierRun && !resume_.Playlist().empty();
  }
}

SlotComeback::~SlotComeback() { Own().SetKeeper(nullptr); }

void SlotComeback::WasAt(std::int32_t position) {
  if (resume_.Playlist().empty()) return;
  resume_.WasAt(position);
  Keep();
}

void SlotComeback::Note(const remote::Member& member, std::int16_t item) {
  if (resume_.Given(member, item)) Keep();
}

void SlotComeback::Keep() {
  // What the script was given is what it plays.
  if (scripted_ && !resume_.Playlist().empty()) {
    resume_.Reported(BuildPlayerInfo({resume_.Status(), std::to_string(resume_.Position()), ""}), kThisRun);
  }
  if (services_.kept_slots != nullptr) {
    services_.kept_slots->Keep(index(), {Own().Type(), ExecutableFile()}, resume_.ToKeep());
  }
}

void SlotComeback::Log(const std::string& text) { services_.log.WriteLog("kvoMusic", Name() + ": " + text); }

void SlotComeback::LogBack(const std::string& how) { Log(resume_.BackLine() + how); }

std::string SlotComeback::PastEndNote() const {
  return past_end_ ? " (its kept item " + std::to_string(*past_end_) + " lay past the playlist's end)" : "";
}

Variant SlotComeback::GetPlayerInfo() {
  TakeCount();
  Variant info = Own().GetPlayerInfo();
  if (scripted_) {
    if (!std::exchange(polled_, true) && recalled_) GiveAgainToScript();
    Keep();
    return info;
  }
  // The slot waits for the count of its playlist's items: its comeback goes
  // on once a poll took it.
  if (!counting_.empty()) return info;
  // A player that says what it plays only when asked is asked while the
  // slot comes back; its answers show in the polls after.
  if (asks_ && recalled_ && (!polled_ || resume_.Resuming())) Own().LoadPlayer();
  std::string text = info.IsString() ? ToText(info) : std::string();
  const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(text);
  status_ = record ? record->status : std::string(kStatusUnloaded);
  if (recalled_ && !polled_ && status_.empty()) {
    // Its program has not said yet what it plays (a jukebox links up): the
    // slot waits while it may still say, as long as for a load at most,
    // then takes it for one that holds nothing.
    if (Own().MayStillSay() && ++unsaid_ < SlotResume::kAnswersToWait) return info;
    text = BuildPlayerInfo({std::string(kStatusUnloaded), "-1", ""});
  }
  const bool first = !std::exchange(polled_, true);
  const bool resuming = resume_.Resuming();
  const SlotResume::Answer answer = resume_.Reported(text, kThisRun);
  if (first && recalled_ && answer == SlotResume::Answer::kStore) PlaysOn();
  switch (answer) {
    case SlotResume::Answer::kStore:
      if (resume_.TakeGaveUp()) {
        Log("its program did not play " + PrintableName(resume_.Playlist()) + " again; the slot shows what it plays");
      } else if (resume_.TakeBack()) {
        LogBack(PastEndNote());
      } else if (resuming) {
        Log(PrintableName(resume_.Playlist()) + " is loaded again but stays at item " + std::to_string(resume_.Item()) +
            ", " + resume_.Status() + PastEndNote());
      }
      break;
    case SlotResume::Answer::kKeep: break;
    case SlotResume::Answer::kRestore: Restore(); break;
    // The kind was put in place as it loaded: nothing more is placed.
    case SlotResume::Answer::kPlace: break;
  }
  Keep();
  return info;
}

void SlotComeback::PlaysOn() {
  Own().RemotePlaylistLoaded(resume_.Playlist());
  LogBack(" (its program played on)");
}

bool SlotComeback::PlaysOnUnknown() {
  const SlotResume::Kept kept{resume_.Playlist(), resume_.Position(), resume_.Status()};
  Own().RemotePlaylistLoaded(kept.playlist);
  const Variant info = Own().GetPlayerInfo();
  const std::string text = info.IsString() ? ToText(info) : std::string();
  const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(text);
  if (!record || record->status == kStatusUnloaded || record->status.empty()) return false;
  // What it plays is where the slot is: nothing is given again.
  status_ = record->status;
  resume_.Recall(kept);
  resume_.Reported(text, kThisRun);
  LogBack(" (its program played on)");
  return true;
}

SlotComeback::Loadable SlotComeback::FindRecalled(std::size_t checked_here) const {
  const std::string& folder = services_.settings.PlaylistFolder(Own());
  Loadable loadable{{resume_.Playlist(), nullptr, {}}, std::nullopt};
  try {
    // A folder this computer cannot look into is the program's to read.
    const std::string local = LocalFormOfPath(folder, services_.settings.gLocalComputer);
    std::error_code error;
    if (!local.empty() && !NetworkPathComputer(local) && std::filesystem::is_directory(local, error)) {
      loadable.found = FindPlaylistIn(local, resume_.Playlist(), TracksItPlays(Own().Type(), local), checked_here);
    }
  } catch (const std::exception& error) {
    loadable.why = error.what();
    return loadable;
  }
  loadable.why = Own().MissingProgram(services_.settings.gLocalComputer);
  return loadable;
}

void SlotComeback::Count(PlaylistFound found) {
  items_.reset();
  count_failed_.reset();
  if (found.file == nullptr) return;
  const auto count = [](const PlaylistFound& read) {
    if (read.rest_to_check) CheckTheRest(read);
    return PlaylistItems(*read.file->Whole()).size();
  };
  // Without a door (a player on its own) nothing would hold what is given
  // meanwhile: it counts here.
  EventLoop* const loop = services_.loop.HostLoop();
  if ((found.file->Size() > TrackedPlaylist::kReadAtOnceBytes || found.rest_to_check) && entrance_ != nullptr) {
    if (!counts_) counts_ = std::make_unique<BackgroundJobs>(1, 1);
    const std::string key = "playlist count " + std::to_string(++counts_started_);
    // Its end lets the door go on with no poll, where the loop is.
    std::function<void()> ended;
    if (loop != nullptr) {
      ended = [loop, link = link_] {
        loop->Post([link] {
          if (link->comeback != nullptr) link->comeback->CountEnded();
        });
      };
    }
    if (counts_->Start(
            key,
            [found, count](const std::atomic<bool>&) {
              BackgroundJobs::Outcome outcome;
              outcome.made = count(found);
              return outcome;
            },
            std::move(ended))) {
      counting_ = key;
      return;
    }
  }
  try {
    items_ = count(found);
  } catch (const std::exception& error) {
    count_failed_ = error.what();
  }
}

void SlotComeback::CountEnded() {
  TakeCount();
  if (counting_.empty() && entrance_ != nullptr) entrance_->WaitOver();
}

void SlotComeback::TakeCount() {
  if (counting_.empty()) return;
  std::optional<BackgroundJobs::Outcome> outcome = counts_->Take(counting_);
  if (!outcome) return;  // it still counts
  counting_.clear();
  if (!outcome->failures.empty()) {
    count_failed_ = outcome->failures.front().why;
  } else if (const auto* items = std::any_cast<std::size_t>(&outcome->made)) {
    items_ = *items;
  }
}

void SlotComeback::NotLoadedAgain(const std::string& why) {
  Log(PrintableName(resume_.Playlist()) + " is not loaded again: " + why + "; the slot holds nothing loaded");
  Own().RemotePlaylistGone();
  resume_.Forget();
  status_ = std::string(kStatusUnloaded);
  not_loaded_again_ = true;
  services_.log.Trap(Name() + " PublishNoPlaylist", [&] { listener_.PublishNoPlaylist(index()); });
}

void SlotComeback::GiveAgainToScript() {
  const std::string slot = std::to_string(index());
  const std::string status = resume_.Status();
  std::optional<std::string> why = FindRecalled().why;
  try {
    const auto offer = [&](std::string_view hook, const std::string& argument) {
      if (!why && !services_.script.OfferToScript(hook, argument)) why = "its script's " + std::string(hook) + " failed";
    };
    offer("LoadPlaylist", slot + '\0' + resume_.Playlist());
    if (status != kStatusStopped) offer("PlayPlaylist", slot);
    for (int item = 1; item < resume_.Item(); ++item) offer("NextTrack", slot);
    if (status == kStatusPaused) offer("PausePlayer", slot);
    if (status == kStatusStopped) offer("StopPlayer", slot);
  } catch (const std::exception& error) {
    why = error.what();
  }
  if (why) return NotLoadedAgain(*why);
  LogBack();
}

void SlotComeback::Restore() {
  // The host thread looks at the list's beginning only: the rest of a long
  // one none of whose first items plays is checked with its count.
  Loadable loadable = FindRecalled(kCheckedOnTheHostThread);
  if (loadable.why) return NotLoadedAgain(*loadable.why);
  if (PlaysOnUnknown()) return;
  // The load passes the slot's door in its turn, once the playlist's items
  // are counted (the door holds it, and what is given after it, meanwhile).
  PlaylistFound found = std::move(loadable.found);
  Count(found);
  // Its rest is checked with its count: the load goes only once that is
  // done, and not when none of its items plays.
  found.rest_to_check = {};
  const auto restore = [this, found = std::move(found), item = resume_.Item(), status = resume_.Status()] {
    LoadAgain(found, item, status);
  };
  if (entrance_ == nullptr) return restore();
  entrance_->Enter(remote::MemberNamed("LoadPlaylist"), restore);
}

void SlotComeback::LoadAgain(const PlaylistFound& found, std::int16_t item, const std::string& status) {
  if (count_failed_) return NotLoadedAgain(*std::exchange(count_failed_, std::nullopt));
  // Its program came back there meanwhile, or was waited for in vain
  // (a line said so): nothing is given.
  if (!resume_.Resuming()) return;
  if (items_ && static_cast<std::size_t>(item) > *items_) {
    past_end_ = item;
    item = 1;
    resume_.MovedTo(item);
  }
  // The answers are awaited to show it there from now on.
  resume_.RestoredInPlace();
  try {
    Own().LoadPlaylistAt(found, item, status);
  } catch (const std::exception& error) {
    NotLoadedAgain(error.what());
  }
}

void SlotComeback::SetEntrance(SlotEntrance* entrance) {
  entrance_ = entrance;
  Own().SetEntrance(entrance);
}

bool SlotComeback::RefusesPlay(std::string_view member) {
  const bool shows_nothing = !scripted_ && polled_ && status_ == kStatusUnloaded;
  if (!resume_.Playlist().empty() || !(not_loaded_again_ || shows_nothing)) return false;
  refused_.Refuse(services_.log, Name(), member, "it holds nothing loaded");
  return true;
}

void SlotComeback::UnloadPlayer() {
  Own().UnloadPlayer();
  Note(remote::MemberNamed("UnloadPlayer"));
}

void SlotComeback::LoadPlaylist(const std::string& sPlaylistName) {
  Own().LoadPlaylist(sPlaylistName);
  Loaded(sPlaylistName);
}

void SlotComeback::LoadFoundPlaylist(const PlaylistFound& found) {
  Own().LoadFoundPlaylist(found);
  Loaded(found.file_name);
}

void SlotComeback::Loaded(const std::string& sPlaylistName) {
  refused_.Clear();
  not_loaded_again_ = false;
  if (!IsSafePlaylistName(sPlaylistName)) return;
  // Given anew: nothing of an earlier run is to come back.
  recalled_ = false;
  resume_.LoadedOn(sPlaylistName, kThisRun);
  Keep();
}

void SlotComeback::ClearPlaylist() {
  Own().ClearPlaylist();
  Note(remote::MemberNamed("ClearPlaylist"));
}

// An edited playlist is no longer its file: the next run cannot give it again.
Variant SlotComeback::PlaylistAddTop(const std::string& filename) {
  Variant answer = Own().PlaylistAddTop(filename);
  Note(remote::MemberNamed("PlaylistAddTop"));
  return answer;
}

Variant SlotComeback::PlaylistAddBottom(const std::string& filename) {
  Variant answer = Own().PlaylistAddBottom(filename);
  Note(remote::MemberNamed("PlaylistAddBottom"));
  return answer;
}

Variant SlotComeback::PlaylistAddNext(const std::string& filename) {
  Variant answer = Own().PlaylistAddNext(filename);
  Note(remote::MemberNamed("PlaylistAddNext"));
  return answer;
}

void SlotComeback::Search(const std::string& sQuery) {
  Own().Search(sQuery);
  Note(remote::MemberNamed("Search"));
}

void SlotComeback::PlayPlaylist() {
  if (RefusesPlay("PlayPlaylist")) return;
  Own().PlayPlaylist();
  Note(remote::MemberNamed("PlayPlaylist"));
}

void SlotComeback::PlayPlayer() {
  if (RefusesPlay("PlayPlayer")) return;
  Own().PlayPlayer();
  Note(remote::MemberNamed("PlayPlayer"));
}

void SlotComeback::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  Own().PlayPlaylistItem(iPlaylistIndex);
  Note(remote::MemberNamed("PlayPlaylistItem"), iPlaylistIndex);
}

void SlotComeback::PausePlayer() {
  Own().PausePlayer();
  Note(remote::MemberNamed("PausePlayer"));
}

void SlotComeback::StopPlayer() {
  Own().StopPlayer();
  Note(remote::MemberNamed("StopPlayer"));
}

void SlotComeback::NextTrack() {
  Own().NextTrack();
  Note(remote::MemberNamed("NextTrack"));
}

void SlotComeback::PrevTrack() {
  Own().PrevTrack();
  Note(remote::MemberNamed("PrevTrack"));
}

}  // namespace kvo
