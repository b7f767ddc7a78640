/*
 * Keeps a slot's playlist, zero-based position and transport state up to date from two sides: the
 * commands given and the player-info records the server answers. Reported compares link-up counts
 * to find the first answer after a reconnect, and begins a resume when that answer is unloaded
 * while a playlist is noted.
 */
#include "players/remote_resume.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "players/status_records.h"

namespace kvo {

void RemoteResume::Loaded(std::string playlist) {
  playlist_ = std::move(playlist);
  position_ = 0;
  status_ = std::string(kStatusPlaying);
}

void RemoteResume::PlayedItem(std::int16_t one_based) {
  // Item 3 becomes position 2; item 0 or a negative one becomes 0.
  position_ = std::max(one_based - 1, 0);
  status_ = std::string(kStatusPlaying);
}

void RemoteResume::Played() { status_ = std::string(kStatusPlaying); }
void RemoteResume::Paused() { status_ = std::string(kStatusPaused); }
void RemoteResume::Stopped() { status_ = std::string(kStatusStopped); }
void RemoteResume::Stepped(int by) { position_ = std::max(position_ + by, 0); }

void RemoteResume::Forget() {
  playlist_.clear();
  resuming_ = false;
}

RemoteResume::Answer RemoteResume::Reported(std::string_view player_info, std::uint32_t link_ups) {
  const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(player_info);
  const bool unloaded = !record || record->status == kStatusUnloaded;
  const bool first_since_link_up = link_ups != answered_link_ups_;
  answered_link_ups_ = link_ups;
  if (first_since_link_up && unloaded && !playlist_.empty()) {
    resuming_ = true;
    waited_ = 0;
    return Answer::kResume;
  }
  if (resuming_) {
    // Unloaded answers one to nine after the one that began the resume change nothing; the tenth
    // ends the wait, and GaveUp then tells it once.
    if (unloaded && ++waited_ < kAnswersToWait) return Answer::kKeep;
    resuming_ = false;
    gave_up_ = unloaded;
  }
  if (!unloaded) {
    std::int32_t position = 0;
    const std::string& text = record->position;
    // A text that does not begin with a number leaves the position as it was.
    if (std::from_chars(text.data(), text.data() + text.size(), position).ec == std::errc()) position_ = position;
    status_ = record->status;
  }
  return Answer::kStore;
}

bool RemoteResume::GaveUp() noexcept { return std::exchange(gave_up_, false); }

}  // namespace kvo
