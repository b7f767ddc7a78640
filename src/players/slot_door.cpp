/*
 * Puts the commands of one slot in order, so that what is given while the player behind is busy
 * runs later, in its turn. A command enters with a member name, a kind and a function; it runs at
 * once when nothing is held and nothing is under way, otherwise it goes into held_. The held calls
 * go on from Release, which follows a call that ended, a poll or a finished list check. Loads are
 * numbered as they are given, so that an older one still waiting finds itself replaced, and a
 * newer load may also take the place of one being read, checked or carried out. Polls are not
 * held, as they may be what ends the wait.
 */
#include "players/slot_door.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/event_loop.h"
#include "players/rest_of_list_check.h"

namespace kvo {
namespace {

using enum HeldCalls::Kind;

// Counts a call that runs for as long as it runs.
class Running {
 public:
  // Pre-increment yields the counter itself, so count_ refers to the door's own running_ and not
  // to a copy. Nested calls add up: 1, then 2, then back to 1 as the inner one ends, by exception
  // too.
  explicit Running(int& count) noexcept : count_(++count) {}
  ~Running() { --count_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  int& count_;
};

}  // namespace

// The player behind learns of the door, so that calls it starts itself, as SlotComeback's reload
// does, take their turn among the given ones.
SlotDoor::SlotDoor(std::shared_ptr<Player> player, const PlayerServices& services)
    : ForwardingPlayer(std::move(player)), services_(services) {
  Behind().SetEntrance(this);
}

// The player is shared and may outlive the door, so the pointer it was given is taken back. The
// base class still holds the player at this point.
SlotDoor::~SlotDoor() { Behind().SetEntrance(nullptr); }

// The order matters: after PutBehind, Behind() is the new player, and the old one could no longer
// be told that its entrance is gone.
void SlotDoor::PutFront(std::shared_ptr<Player> player) {
  Behind().SetEntrance(nullptr);
  PutBehind(std::move(player));
  Behind().SetEntrance(this);
}

// Three things make calls wait: a call still on the stack, a list whose rest is being checked, and
// a player that waits for something of its own, such as SlotComeback while it counts a long
// playlist.
bool SlotDoor::Holding() const { return running_ > 0 || Checking() || Behind().Waits(); }

bool SlotDoor::Checking() const { return check_ != nullptr && check_->Checking() != nullptr; }

void SlotDoor::Enter(const remote::Member& member, std::function<void()> run) {
  Enter(member.name, HeldCalls::KindOf(member), std::move(run));
}

// Runs the call now or holds it. Calls already held keep a new one back even when nothing is under
// way any more, since running it first would change the order given.
void SlotDoor::Enter(std::string_view member, HeldCalls::Kind kind, std::function<void()> run) {
  // What waited in the door and no longer has to goes first.
  if (!held_.Empty() && !Holding()) Release();
  if (!held_.Empty() || Holding()) return Hold(member, kind, std::move(run));
  if (kind == kLoad) held_.LoadEnded(true);  // the calls after it are its own
  // Running ends with this block, before either Release below. Were it still counted there,
  // Holding() would be true and the held calls would stay where they are.
  try {
    const Running running(running_);
    // Next steps held during this call are placed from the front of the held calls, so their count
    // starts anew.
    next_steps_ = 0;
    run();
  } catch (...) {
    // A call that fails must not keep back those behind it: they are released first, then the
    // caller gets the exception.
    Release();
    throw;
  }
  Release();
}

// Enters a call whose hook decides, when the turn comes and not when it is given, whether the
// action follows. A number of 0 marks a call that is not a load and skips the tests for a replaced
// one.
void SlotDoor::EnterHooked(std::string_view member, HeldCalls::Kind kind, std::function<bool()> hook,
                           std::function<void()> action, Turn turn) {
  const std::uint64_t given = kind == kLoad ? LoadGiven() : 0;
  auto run = [this, kind, given, hook = std::move(hook), action = std::move(action)] {
    // A load replaced before its turn, or while its hook was asked, is not
    // carried out.
    if (given != 0 && Replaced(given, {})) return;
    if (hook()) {
      if (given != 0 && Replaced(given, {})) return;
      return action();
    }
    // The calls given after it that belong to the load go with it.
    if (kind == kLoad) held_.LoadEnded(false);
  };
  // Turn::kNext has a meaning only inside a running call; with none running the call takes its
  // turn like one just given.
  if (turn == Turn::kGiven || running_ == 0) return Enter(member, kind, std::move(run));
  // The running call's next step: now, unless the player waits for what
  // the call started.
  if (Behind().Waits() || Checking()) return Hold(member, kind, std::move(run), Turn::kNext);
  // Runs nested in the outer call, without a Release of its own: the held calls go on when the
  // outer call has ended, not between its steps.
  const Running running(running_);
  run();
}

// The call keeps the time it was given, which Release later hands to the player to ask whether it
// is too late for it.
void SlotDoor::Hold(std::string_view member, HeldCalls::Kind kind, std::function<void()> run, Turn turn) {
  HeldCalls::Call call{member, kind, services_.remote.Now(), [this, run = std::move(run)] {
                         // Its own next steps are held before the rest.
                         const std::size_t outer = std::exchange(next_steps_, 0);
                         // A held call counts as running like a direct one, so that what is given
                         // during it waits instead of cutting in.
                         const Running running(running_);
                         run();
                         next_steps_ = outer;
                       }};
  // With two older calls held, the first next step goes to position 0 and the second to 1: both
  // run before the older ones and in their own order.
  if (turn == Turn::kNext) return held_.HoldAt(next_steps_++, std::move(call));
  held_.Hold(std::move(call));
}

// True tells the caller to load at once instead of entering, because the new list replaces one
// that is still being read. Inside a running call the answer is false, and the load takes its
// turn.
bool SlotDoor::ReplacedRead(std::string_view playlist) {
  if (running_ > 0 || !Behind().Waits()) return false;
  const std::optional<std::string> read = Behind().ReadALoadReplaces();
  if (!read) return false;
  // The commands given for a playlist another one replaces before it was
  // read are done on neither: the load says so.
  if (const std::vector<std::string_view> dropped = held_.Forget(); !dropped.empty()) {
    services_.log.WriteLog("kvoMusic", Name() + " LoadPlaylist " + std::string(playlist) + ": " +
                                           std::to_string(dropped.size()) +
                                           (dropped.size() == 1 ? " command" : " commands") + " given for " + *read +
                                           " were not carried out (" + CountedNames(dropped) +
                                           "): it was replaced before it was read");
  }
  return true;
}

// A load is current as long as its number equals loads_given_: one numbered 3 is dropped once the
// newest is 4. An empty name leaves the playlist out of the line.
bool SlotDoor::Replaced(std::uint64_t given, std::string_view playlist) {
  if (given == loads_given_) return false;
  held_.LoadEnded(false);  // what belongs to it goes with it
  services_.log.WriteLog("kvoMusic", Name() + " LoadPlaylist" + (playlist.empty() ? "" : " " + std::string(playlist)) +
                                         " was not carried out: a load given after it replaced it before its turn");
  return true;
}

// Asks the player whether a load it still waits on can give way to the newer one. If so, the held
// commands are dropped and the load is taken back before the new one is put in its place.
void SlotDoor::TakeBackForNewer(const PlaylistFound& newer) {
  if (running_ > 0 || Checking() || !Behind().Waits()) return;
  const std::optional<LoadTakenBack> taken = Behind().LoadToTakeBack(newer);
  if (!taken) return;
  // What was held for it is done on neither list.
  const std::vector<std::string_view> dropped = held_.Forget();
  const std::string commands = std::to_string(dropped.size()) + (dropped.size() == 1 ? " command" : " commands");
  std::string line = Name() + " LoadPlaylist " + taken->playlist;
  if (taken->told_by_its_server) {
    // Its server says what became of the load itself.
    line += ": " + commands + " given after it " + (dropped.size() == 1 ? "was" : "were") + " not carried out (" +
            CountedNames(dropped) + ")";
  } else {
    line += " was not carried out";
    if (!dropped.empty()) line += ", nor " + commands + " given after it (" + CountedNames(dropped) + ")";
  }
  // Nothing is written when the server reports the load itself and no command was dropped: the
  // line would have nothing to add.
  if (!taken->told_by_its_server || !dropped.empty()) {
    services_.log.WriteLog("kvoMusic", line + ": a load given after it replaced it before it played");
  }
  Behind().TakeBackLoad();
}

// Stops the check of a list that a newer load replaces, and returns true so that the caller loads
// at once. The name is copied before Stop, as the line needs it afterwards.
bool SlotDoor::ReplacedCheck(std::string_view playlist) {
  if (running_ > 0 || !Checking()) return false;
  const std::string checked = check_->Checking()->file_name;
  check_->Stop();
  // The load checked and what was given for it are done on neither list.
  const std::vector<std::string_view> dropped = held_.Forget();
  std::string line = Name() + " LoadPlaylist " + std::string(playlist) + ": " + checked + " was not loaded";
  if (!dropped.empty()) {
    line += ", nor " + std::to_string(dropped.size()) + (dropped.size() == 1 ? " command" : " commands") +
            " given after it carried out (" + CountedNames(dropped) + ")";
  }
  services_.log.WriteLog("kvoMusic", line + ": it was replaced before its check ended");
  return true;
}

// A list with nothing left to check goes straight to the player. Otherwise the load is only begun
// here: Checking() keeps the door holding until TakeCheck passes the list on or refuses it.
void SlotDoor::LoadFound(const PlaylistFound& found) {
  if (!found.rest_to_check) return Behind().LoadFoundPlaylist(found);
  EventLoop* const loop = services_.loop.HostLoop();
  if (loop == nullptr) {
    // Nothing would tell the door of a check's end: the rest is checked here.
    try {
      CheckTheRest(found);
    } catch (const std::exception& refused) {
      return RefuseLoad(refused.what());
    }
    // The copy has its rest cleared, so that the player gets a list marked as fully checked.
    PlaylistFound checked = found;
    checked.rest_to_check = {};
    return Behind().LoadFoundPlaylist(checked);
  }
  if (check_ == nullptr) check_ = std::make_unique<RestOfListCheck>(*loop, [this] { TakeCheck(); });
  check_->Start(found);
}

void SlotDoor::LoadFoundInTurn(const PlaylistFound& found) { LoadFound(found); }

// Ends the load as not done, so the calls held as part of it go with it, as they do when a load's
// hook says no.
void SlotDoor::RefuseLoad(const std::string& why) {
  services_.log.WriteLog("kvoMusic", Name() + ": " + why);
  held_.LoadEnded(false);
}

// Passes a checked list to the player, or refuses it. The finished check calls this through the
// function given to it in LoadFound.
void SlotDoor::TakeCheck() {
  if (check_ == nullptr) return;
  // Told from a handler that a call of the slot's let run: the load goes in
  // its own turn, once that call has ended.
  if (running_ > 0) return check_->TellAgainLater();
  std::optional<RestOfListCheck::Outcome> checked = check_->Take();
  if (!checked) return;
  if (checked->refused) {
    RefuseLoad(*checked->refused);
  } else {
    // No caller waits for this load's result any more, so a failure is logged here and the held
    // calls still go on below.
    try {
      const Running running(running_);
      next_steps_ = 0;
      Behind().LoadFoundPlaylist(checked->found);
    } catch (const std::exception& error) {
      services_.log.LogError(Name() + " LoadPlaylist", error);
    }
  }
  Release();
}

// Lets the held calls go until the door has to hold again, for instance because a released load
// makes the player wait. Calls the player says are too late are dropped and gathered by reason:
// two dropped for one reason and one for another give two lines.
void SlotDoor::Release() {
  // Dropped by why, in the order first met.
  std::vector<std::pair<std::string, std::vector<std::string_view>>> too_late;
  held_.Release([this] { return Holding(); },
                [this, &too_late](const HeldCalls::Call& call) {
                  std::optional<std::string> why = Behind().WhyNotCarriedOut(call.given);
                  if (!why) return false;
                  // What is not a command is dropped too, but without being named in a line.
                  if (HeldCalls::IsCommand(call)) {
                    auto found = std::find_if(too_late.begin(), too_late.end(),
                                              [&](const auto& entry) { return entry.first == *why; });
                    if (found == too_late.end()) {
                      too_late.emplace_back(std::move(*why), std::vector<std::string_view>{});
                      // Adding an entry may move the vector's storage, so the iterator is taken
                      // anew.
                      found = std::prev(too_late.end());
                    }
                    found->second.push_back(call.member);
                  }
                  return true;
                },
                [this](const HeldCalls::Call& call, const std::exception& error) {
                  services_.log.LogError(Name() + " " + std::string(call.member), error);
                });
  for (const auto& [why, members] : too_late) {
    services_.log.WriteLog("kvoMusic", Name() + ": " + CountedNames(members) + " " + why);
  }
}

// The answer is shared because a held call may run after this has returned. The caller then gets a
// default Variant, and the later answer reaches nobody.
Variant SlotDoor::Answered(const remote::Member& member, std::function<Variant()> call) {
  auto answer = std::make_shared<Variant>();
  Enter(member, [answer, call = std::move(call)] { *answer = call(); });
  return std::move(*answer);
}

// The player is polled first, since a poll can end its wait: SlotComeback takes its finished count
// there. Only then is it worth testing whether the held calls can go.
Variant SlotDoor::GetPlayerInfo() {
  Variant info = Behind().GetPlayerInfo();
  if (!held_.Empty() && !Holding()) Release();
  return info;
}

// Runs at once when nothing is held or under way; otherwise it waits behind the calls already
// held, under a kind of its own.
void SlotDoor::AfterLoad(std::function<void()> then) {
  if (held_.Empty() && !Holding()) return then();
  held_.Hold(kAfterLoad, std::move(then), services_.remote.Now());
}

// ---- The commands.

void SlotDoor::Init() {
  Enter("Init", kOther, [this] { Behind().Init(); });
}
void SlotDoor::LoadPlayer() {
  Enter(remote::MemberNamed("LoadPlayer"), [this] { Behind().LoadPlayer(); });
}
void SlotDoor::UnloadPlayer() {
  Enter(remote::MemberNamed("UnloadPlayer"), [this] { Behind().UnloadPlayer(); });
}

// The number is taken first, so that loads still waiting count as replaced from here on. Then a
// load that can be taken back goes, and if the new one replaces a read or a check it skips the
// queue; otherwise it enters and tests its number again when its turn comes.
void SlotDoor::LoadPlaylist(const std::string& sPlaylistName) {
  constexpr const remote::Member& kMember = remote::MemberNamed("LoadPlaylist");
  const std::uint64_t given = LoadGiven();
  TakeBackForNewer(PlaylistFound{sPlaylistName, nullptr, {}});
  if (ReplacedRead(sPlaylistName) || ReplacedCheck(sPlaylistName)) {
    // This way round Enter, its two steps for a load are done here: the calls after it become its
    // own, and it counts as running.
    held_.LoadEnded(true);
    const Running running(running_);
    return Behind().LoadPlaylist(sPlaylistName);
  }
  Enter(kMember, [this, sPlaylistName, given] {
    if (!Replaced(given, sPlaylistName)) Behind().LoadPlaylist(sPlaylistName);
  });
}

// Goes the same way as LoadPlaylist, but through LoadFound, as a found list may still have a rest
// to check.
void SlotDoor::LoadFoundPlaylist(const PlaylistFound& found) {
  constexpr const remote::Member& kMember = remote::MemberNamed("LoadPlaylist");
  const std::uint64_t given = LoadGiven();
  TakeBackForNewer(found);
  if (ReplacedRead(found.file_name) || ReplacedCheck(found.file_name)) {
    held_.LoadEnded(true);
    const Running running(running_);
    return LoadFound(found);
  }
  Enter(kMember, [this, found, given] {
    if (!Replaced(given, found.file_name)) LoadFound(found);
  });
}

// The name is captured by value, here and in the commands below: a held call may run when the
// caller's string is gone.
void SlotDoor::SavePlaylist(const std::string& sFileName) {
  Enter(remote::MemberNamed("SavePlaylist"), [this, sFileName] { Behind().SavePlaylist(sFileName); });
}
void SlotDoor::ClearPlaylist() {
  Enter(remote::MemberNamed("ClearPlaylist"), [this] { Behind().ClearPlaylist(); });
}
// While the door holds, the returned answer is empty, although the track is still to be added in
// its turn.
Variant SlotDoor::PlaylistAddTop(const std::string& filename) {
  return Answered(remote::MemberNamed("PlaylistAddTop"), [this, filename] { return Behind().PlaylistAddTop(filename); });
}
Variant SlotDoor::PlaylistAddBottom(const std::string& filename) {
  return Answered(remote::MemberNamed("PlaylistAddBottom"),
                  [this, filename] { return Behind().PlaylistAddBottom(filename); });
}
Variant SlotDoor::PlaylistAddNext(const std::string& filename) {
  return Answered(remote::MemberNamed("PlaylistAddNext"), [this, filename] { return Behind().PlaylistAddNext(filename); });
}
void SlotDoor::PlayPlaylist() {
  Enter(remote::MemberNamed("PlayPlaylist"), [this] { Behind().PlayPlaylist(); });
}
void SlotDoor::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  Enter(remote::MemberNamed("PlayPlaylistItem"), [this, iPlaylistIndex] { Behind().PlayPlaylistItem(iPlaylistIndex); });
}
void SlotDoor::PlayPlayer() {
  Enter(remote::MemberNamed("PlayPlayer"), [this] { Behind().PlayPlayer(); });
}
void SlotDoor::PausePlayer() {
  Enter(remote::MemberNamed("PausePlayer"), [this] { Behind().PausePlayer(); });
}
void SlotDoor::StopPlayer() {
  Enter(remote::MemberNamed("StopPlayer"), [this] { Behind().StopPlayer(); });
}
void SlotDoor::NextTrack() {
  Enter(remote::MemberNamed("NextTrack"), [this] { Behind().NextTrack(); });
}
void SlotDoor::PrevTrack() {
  Enter(remote::MemberNamed("PrevTrack"), [this] { Behind().PrevTrack(); });
}
void SlotDoor::ShufflePlaylist() {
  Enter(remote::MemberNamed("ShufflePlaylist"), [this] { Behind().ShufflePlaylist(); });
}
void SlotDoor::LoopPlaylist() {
  Enter(remote::MemberNamed("LoopPlaylist"), [this] { Behind().LoopPlaylist(); });
}
void SlotDoor::PlayerMuteToggle() {
  Enter("PlayerMuteToggle", kOther, [this] { Behind().PlayerMuteToggle(); });
}
void SlotDoor::VolumeUp() {
  Enter(remote::MemberNamed("VolumeUp"), [this] { Behind().VolumeUp(); });
}
void SlotDoor::VolumeDown() {
  Enter(remote::MemberNamed("VolumeDown"), [this] { Behind().VolumeDown(); });
}
void SlotDoor::SetVolume(std::int16_t VolumeLevel) {
  Enter("SetVolume", kOther, [this, VolumeLevel] { Behind().SetVolume(VolumeLevel); });
}

void SlotDoor::ExplodeAlbum() {
  Enter("ExplodeAlbum", kOther, [this] { Behind().ExplodeAlbum(); });
}
void SlotDoor::CondenseAlbum() {
  Enter("CondenseAlbum", kOther, [this] { Behind().CondenseAlbum(); });
}
void SlotDoor::PreviewPlaylist() {
  Enter("PreviewPlaylist", kOther, [this] { Behind().PreviewPlaylist(); });
}
void SlotDoor::AlternateChanger() {
  Enter("AlternateChanger", kOther, [this] { Behind().AlternateChanger(); });
}
void SlotDoor::OptimizeChanger() {
  Enter("OptimizeChanger", kOther, [this] { Behind().OptimizeChanger(); });
}
void SlotDoor::AwakenPlayer() {
  Enter("AwakenPlayer", kOther, [this] { Behind().AwakenPlayer(); });
}
void SlotDoor::SleepPlayer() {
  Enter("SleepPlayer", kOther, [this] { Behind().SleepPlayer(); });
}
void SlotDoor::PlayerMode() {
  Enter("PlayerMode", kOther, [this] { Behind().PlayerMode(); });
}

void SlotDoor::SetSpeaker() {
  Enter("SetSpeaker", kOther, [this] { Behind().SetSpeaker(); });
}
void SlotDoor::SetSpeaker1() {
  Enter("SetSpeaker1", kOther, [this] { Behind().SetSpeaker1(); });
}
void SlotDoor::SetSpeaker2() {
  Enter("SetSpeaker2", kOther, [this] { Behind().SetSpeaker2(); });
}
void SlotDoor::Custom1() {
  Enter("Custom1", kOther, [this] { Behind().Custom1(); });
}
void SlotDoor::Custom2() {
  Enter("Custom2", kOther, [this] { Behind().Custom2(); });
}

void SlotDoor::Search(const std::string& sQuery) {
  Enter(remote::MemberNamed("Search"), [this, sQuery] { Behind().Search(sQuery); });
}

void SlotDoor::SendXap(const std::string& message_class, const std::string& section, const std::string& body) {
  Enter("SendXap", kOther, [this, message_class, section, body] { Behind().SendXap(message_class, section, body); });
}
// A query takes its turn like a command and returns nothing, so its caller cannot tell whether it
// has run yet.
void SlotDoor::QueryCurrentInfo(bool quick) {
  Enter("QueryCurrentInfo", kOther, [this, quick] { Behind().QueryCurrentInfo(quick); });
}
void SlotDoor::QueryNextTrack(const std::string& index) {
  Enter("QueryNextTrack", kOther, [this, index] { Behind().QueryNextTrack(index); });
}
void SlotDoor::SlimClient() {
  Enter("SlimClient", kOther, [this] { Behind().SlimClient(); });
}

}  // namespace kvo
