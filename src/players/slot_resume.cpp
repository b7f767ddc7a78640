/*
 * Remembers a slot's playlist, position and status, and decides from each server answer whether to
 * store it, keep the old copies or give the playlist again. Commands reach the memory through
 * Given, and answers through Reported, which overwrites it only while no resume is running. A
 * resume goes from kLoading to kPlacing and back to kNone. The connection count in played_on_
 * tells a playlist lost with its server from one not played yet.
 */
#include "players/slot_resume.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "players/playlist_names.h"
#include "players/status_records.h"

namespace kvo {
bool SlotResume::IsSteadyStatus(std::string_view status) noexcept {
  return status == kStatusPlaying || status == kStatusPaused || status == kStatusStopped;
}

// Zero in played_on_ means not played yet: ToKeep then gives nothing and Reported cannot see a
// loss, until an answer with a status word sets it.
void SlotResume::Loaded(std::string playlist) {
  playlist_ = std::move(playlist);
  played_on_ = 0;
  position_ = first_;
  status_ = std::string(kStatusPlaying);
}

void SlotResume::LoadedOn(std::string playlist, std::uint32_t link_ups) {
  Loaded(std::move(playlist));
  played_on_ = link_ups;
}

void SlotResume::PlayedItem(std::int16_t one_based) {
  // Item 3 is position 2 when first_ is 0 and position 3 when it is 1; an item of 0 or less
  // becomes the first.
  position_ = first_ + std::max(one_based - 1, 0);
  status_ = std::string(kStatusPlaying);
}

void SlotResume::Played() { status_ = std::string(kStatusPlaying); }
void SlotResume::Paused() { status_ = std::string(kStatusPaused); }
void SlotResume::Stopped() { status_ = std::string(kStatusStopped); }

void SlotResume::Stepped(int by) {
  // The sum is made in 64 bits so that it cannot overflow before the clamp. With first_ 0 the
  // range is 0 to 32766, and a step back from 0 stays at 0.
  position_ = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{position_} + by, first_, std::int64_t{first_} + kMaxItems - 1));
}

void SlotResume::Forget() {
  playlist_.clear();
  step_ = Step::kNone;
}

bool SlotResume::Given(const remote::Member& member, std::int16_t item) {
  switch (member.kept) {
    case remote::ToKept::kNothing:
    case remote::ToKept::kLoads:  // noted once the load is done
      return false;
    case remote::ToKept::kForgets: Forget(); return true;
    case remote::ToKept::kPlays: Played(); return true;
    case remote::ToKept::kPauses: Paused(); return true;
    case remote::ToKept::kStops: Stopped(); return true;
    case remote::ToKept::kStepsOn: Stepped(1); return true;
    case remote::ToKept::kStepsBack: Stepped(-1); return true;
    case remote::ToKept::kPlaysItem: PlayedItem(item); return true;
  }
  return false;
}

std::string SlotResume::BackLine() const {
  return "back at item " + std::to_string(Item()) + " of " + PrintableName(playlist_) + ", " + status_;
}

std::optional<std::int32_t> SlotResume::ReadPosition(std::string_view field) const noexcept {
  std::int32_t position = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), position);
  // The whole field must be the number: "3x" stops early and an empty field is an error, so both
  // give nothing.
  if (error != std::errc() || end != field.data() + field.size() || position < first_ ||
      std::int64_t{position} > std::int64_t{first_} + kMaxItems - 1) {
    return std::nullopt;
  }
  return position;
}

SlotResume::Answer SlotResume::Reported(std::string_view player_info, std::uint32_t link_ups) {
  const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(player_info);
  const bool unloaded = !record || record->status == kStatusUnloaded;
  // Only the first answer of a connection can start a restore. With played_on_ 1, an "unloaded"
  // first answer on connection 2 does; a later one on connection 2 does not.
  const bool first_since_link_up = link_ups != answered_link_ups_;
  answered_link_ups_ = link_ups;
  // Lost: the server played the playlist on an earlier connection.
  const bool lost = played_on_ != 0 && played_on_ != link_ups;
  if (first_since_link_up && unloaded && lost && !playlist_.empty()) {
    step_ = Step::kLoading;
    waited_ = 0;
    return Answer::kRestore;
  }
  if (step_ != Step::kNone) {
    // No status word: the server's player has not said yet what it plays.
    if (unloaded || record->status.empty()) {
      // Nine such answers in a row are waited out; the tenth ends the resume.
      if (++waited_ < kAnswersToWait) return Answer::kKeep;
      step_ = Step::kNone;
      gave_up_ = true;
      return Answer::kStore;
    }
    // An unreadable position compares unequal to position_, so it counts as not there yet.
    const bool there = ReadPosition(record->position) == position_ && record->status == status_;
    if (!there && step_ == Step::kLoading) {
      step_ = Step::kPlacing;
      waited_ = 0;
      return Answer::kPlace;
    }
    // While placing, the tenth mismatch ends the resume with back_ false, and the code below takes
    // over the server's own position and status.
    if (!there && ++waited_ < kAnswersToWait) return Answer::kKeep;
    back_ = there;
    step_ = Step::kNone;
  }
  if (!unloaded && !record->status.empty()) {
    if (const std::optional<std::int32_t> position = ReadPosition(record->position)) position_ = *position;
    // A state on the way to another (a media player's "Transitioning" or
    // "Buffering" between items) leaves the one it was in or told.
    if (IsSteadyStatus(record->status)) status_ = record->status;
    played_on_ = link_ups;
  }
  return Answer::kStore;
}

void SlotResume::Restored(bool restored) {
  // A refusal that comes after the resume has ended changes nothing, so the playlist is kept.
  if (restored || step_ == Step::kNone) return;
  Forget();
}

void SlotResume::RestoredInPlace() {
  // Skipping kLoading means that Reported never answers kPlace for this resume.
  step_ = Step::kPlacing;
  waited_ = 0;
}

void SlotResume::MovedTo(std::int16_t one_based) { position_ = first_ + std::max(one_based - 1, 0); }

void SlotResume::WasAt(std::int32_t position) {
  if (const std::optional<std::int32_t> read = ReadPosition(std::to_string(position))) position_ = *read;
}

bool SlotResume::TakeGaveUp() noexcept { return std::exchange(gave_up_, false); }

bool SlotResume::TakeBack() noexcept { return std::exchange(back_, false); }

std::optional<SlotResume::Kept> SlotResume::ToKeep() const {
  if (playlist_.empty() || played_on_ == 0) return std::nullopt;
  return Kept{playlist_, position_, status_, played_on_};
}

void SlotResume::Recall(const Kept& kept) {
  // All is checked before the first assignment, so a refused entry leaves the object as it was.
  if (kept.playlist.empty() || kept.played_on == 0 || !IsSteadyStatus(kept.status) || !ReadPosition(std::to_string(kept.position))) {
    return;
  }
  playlist_ = kept.playlist;
  position_ = kept.position;
  status_ = kept.status;
  played_on_ = kept.played_on;
  step_ = Step::kNone;
}

}  // namespace kvo
