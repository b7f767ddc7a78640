/*
 * Holds the shared logic behind the stored properties: refusing commands while a kind's program is
 * away, and bringing a slot back to a playlist item and status. Refuses combines the member table
 * with the virtual hooks ProgramCannotStart and ProgramGone. LoadPlaylistAt goes through Self()
 * and AfterLoad, so a remote slot forwards its steps and a slot with a door runs them in turn.
 */
#include "players/basic_player.h"

#include <filesystem>
#include <system_error>

#include "common/path_text.h"
#include "players/player_members.h"
#include "players/slot_resume.h"
#include "players/status_records.h"

namespace kvo {

std::string BasicPlayer::ID() const { return std::to_string(static_cast<int>(type_)); }

bool BasicPlayer::Refuses(std::string_view member) {
  const ProgramNeed need = ProgramNeedOf(member);
  if (refusal_log_ == nullptr || need == ProgramNeed::kNone || IsRemote()) return false;
  std::optional<std::string> why = ProgramCannotStart();
  // A program that cannot start is asked about first, because that refuses even a load that would
  // otherwise start it.
  if (!why) {
    if (need == ProgramNeed::kStartsIt && StartsItsProgram()) return false;
    why = ProgramGone();
  }
  if (!why) {
    refused_.Clear();  // it runs: the counts start afresh
    return false;
  }
  refused_.Refuse(*refusal_log_, Name(), member, *why);
  return true;
}

void BasicPlayer::AfterLoad(std::function<void()> then) {
  if (entrance_ == nullptr) return then();
  entrance_->AfterLoad(std::move(then));
}

void BasicPlayer::WasAt(std::int32_t position) {
  if (keeper_ != nullptr) keeper_->WasAt(position);
}

void BasicPlayer::LoadPlaylistAt(const PlaylistFound& found, std::int16_t item, std::string_view status) {
  if (found.file != nullptr) {
    Self().LoadFoundPlaylist(found);
  } else {
    Self().LoadPlaylist(found.file_name);
  }
  // The status is copied because the steps may run after the caller's text is gone. Stopped at
  // item 1 only stops; stopped at item 3 plays item 3, then stops it.
  Self().AfterLoad([this, item, status = std::string(status)] {
    if (status != kStatusStopped || item > 1) Self().PlayPlaylistItem(item);
    if (status == kStatusPaused) {
      Self().PausePlayer();
    } else if (status == kStatusStopped) {
      Self().StopPlayer();
    }
  });
}

std::optional<std::string> BasicPlayer::MissingProgram(const std::string& local_computer) const {
  if (!StartsItsProgram() || IsRemote()) return std::nullopt;
  return MissingProgramFile(executable_file_, local_computer);
}

std::optional<std::string> BasicPlayer::MissingProgramFile(const std::string& executable,
                                                           const std::string& local_computer) {
  const std::string local = LocalFormOfPath(executable, local_computer);
  std::error_code error;
  // With the error code, exists reports a failed check as false instead of throwing.
  if (local.empty() || std::filesystem::exists(local, error)) return std::nullopt;
  return "its program " + local + " does not exist";
}

}  // namespace kvo
