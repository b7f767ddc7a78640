/*
 * Keeps a playlist and derives the play position from the clock values passed in, with no timer of
 * its own. Every new track starts through StartAt, which sets the index, state and start time
 * together. While playing, the elapsed time is now minus started_, and a pause is handled by
 * shifting started_. The owner must watch TrackEnd and call Advance once that time has passed.
 */
#include "simulated_player.h"

#include <algorithm>
#include <charconv>
#include <random>

#include "common/text.h"
#include "standin_playlist.h"

namespace kvo::standin {
namespace {

constexpr std::chrono::seconds kUnknownLength{180};

// Level 1 is the folder that holds the file: "/music/Band/Disc/01.mp3" gives "Disc" for 1 and
// "Band" for 2. A path with too few folders gives an empty name.
std::string FolderName(const std::filesystem::path& path, int levels_up) {
  std::filesystem::path folder = path.parent_path();
  for (int level = 1; level < levels_up; ++level) folder = folder.parent_path();
  return folder.filename().native();
}

}  // namespace

Track TrackOf(const std::string& path, const std::string& display, std::int32_t seconds) {
  // Backslashes are turned into slashes only for finding the folders. The track keeps the path as
  // it was given.
  const std::filesystem::path file(ReplaceAll(path, "\\", "/"));
  Track track{path, {}, display, FolderName(file, 1), seconds};
  // Only the first separator counts: "A - B - C" gives artist "A" and title "B - C". Without one,
  // the whole text stays the title.
  const std::size_t dash = display.find(" - ");
  if (dash != std::string::npos) {
    track.artist = display.substr(0, dash);
    track.title = display.substr(dash + 3);
  } else {
    track.artist = FolderName(file, 2);
  }
  return track;
}

bool SimulatedPlayer::LoadAndPlay(const std::filesystem::path& playlist, Clock::time_point now) {
  // The list is read into a local first, so a failed load leaves the present one playing.
  std::vector<Track> tracks;
  for (const Entry& entry : ReadEntries(playlist)) tracks.push_back(TrackOf(entry.path, entry.display, entry.length));
  if (tracks.empty()) return false;
  tracks_ = std::move(tracks);
  shuffled_ = false;
  return StartAt(0, now);
}

bool SimulatedPlayer::Play(Clock::time_point now) {
  // Resuming returns false because no new track starts, so the caller announces nothing.
  if (state_ == State::Paused) {
    Pause(now);
    return false;
  }
  if (state_ == State::Playing) return false;
  return StartAt(index_, now);
}

void SimulatedPlayer::Pause(Clock::time_point now) {
  if (state_ == State::Playing) {
    paused_elapsed_ = now - started_;
    state_ = State::Paused;
  } else if (state_ == State::Paused) {
    // Moving the start forward hides the pause: started at 100 s and paused at 130 s stores 30 s,
    // and resuming at 200 s sets the start to 170 s, so play goes on at 30 s and the end moves by
    // 70 s.
    started_ = now - paused_elapsed_;
    state_ = State::Playing;
  }
}

void SimulatedPlayer::Stop() {
  // The index is kept, so a later Play starts the same item from its beginning.
  state_ = State::Stopped;
  paused_elapsed_ = {};
}

bool SimulatedPlayer::Next(Clock::time_point now) {
  // Adding to the index instead of subtracting from the size keeps this right for an empty list.
  // Repeat has no effect here, only in Advance.
  if (index_ + 1 >= tracks_.size()) return false;
  return StartAt(index_ + 1, now);
}

bool SimulatedPlayer::Previous(Clock::time_point now) {
  if (index_ == 0 || tracks_.empty()) return false;
  return StartAt(index_ - 1, now);
}

bool SimulatedPlayer::PlayIndex(std::size_t index, Clock::time_point now) {
  if (index >= tracks_.size()) return false;
  return StartAt(index, now);
}

void SimulatedPlayer::Clear() {
  tracks_.clear();
  index_ = 0;
  Stop();
}

void SimulatedPlayer::Add(const std::string& path, const std::string& position) {
  Track track = TrackOf(path, std::filesystem::path(path).stem().native(), 0);
  if (EqualsNoCase(position, "Top")) {
    tracks_.insert(tracks_.begin(), std::move(track));
    // An item put in front pushes the current one down, so the index follows it. In a list that
    // was empty the new item is itself the current one.
    if (tracks_.size() > 1) ++index_;
  } else if (EqualsNoCase(position, "Next") && !tracks_.empty()) {
    tracks_.insert(tracks_.begin() + static_cast<std::ptrdiff_t>(index_ + 1), std::move(track));
  } else {
    tracks_.push_back(std::move(track));
  }
}

void SimulatedPlayer::Shuffle() {
  if (tracks_.empty()) return;
  std::swap(tracks_[0], tracks_[index_]);
  // Shuffling begins at the second item, so the current one just moved to the front stays there,
  // and its play time is not touched.
  std::shuffle(tracks_.begin() + 1, tracks_.end(), std::mt19937(std::random_device{}()));
  index_ = 0;
  shuffled_ = true;
}

void SimulatedPlayer::ChangeVolume(const std::string& change) {
  const std::string_view text = Trim(change);
  const bool relative = text.starts_with('+') || text.starts_with('-');
  // std::from_chars reads a minus sign but not a plus, so only the plus is cut off. From 50, "+10"
  // gives 60, "-10" gives 40 and "30" gives 30. Text without a number leaves the volume alone.
  const std::string_view digits = text.substr(relative && text.starts_with('+') ? 1 : 0);
  std::int32_t value = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) return;
  volume_ = std::clamp(relative ? volume_ + value : value, 0, 100);
}

bool SimulatedPlayer::Advance(Clock::time_point now) {
  if (index_ + 1 < tracks_.size()) return StartAt(index_ + 1, now);
  if (repeat_ && !tracks_.empty()) return StartAt(0, now);
  Stop();
  return false;
}

std::string SimulatedPlayer::Mode() const {
  switch (state_) {
    case State::Playing: return "play";
    case State::Paused: return "pause";
    case State::Stopped: break;
  }
  return "stop";
}

const Track* SimulatedPlayer::Current() const { return At(index_); }

// The pointer leads into the list and holds only until the list is next changed.
const Track* SimulatedPlayer::At(std::size_t index) const {
  return index < tracks_.size() ? &tracks_[index] : nullptr;
}

std::int64_t SimulatedPlayer::Elapsed(Clock::time_point now) const {
  const Clock::duration played = state_ == State::Playing  ? now - started_
                                 : state_ == State::Paused ? paused_elapsed_
                                                           : Clock::duration{};
  return std::chrono::duration_cast<std::chrono::seconds>(played).count();
}

std::optional<SimulatedPlayer::Clock::time_point> SimulatedPlayer::TrackEnd() const {
  if (state_ != State::Playing || Current() == nullptr) return std::nullopt;
  return started_ + PlayLength(*Current());
}

bool SimulatedPlayer::StartAt(std::size_t index, Clock::time_point now) {
  // The power test sits here so that it covers every way of starting a track.
  if (index >= tracks_.size() || !power_) return false;
  index_ = index;
  state_ = State::Playing;
  started_ = now;
  paused_elapsed_ = {};
  return true;
}

std::chrono::seconds SimulatedPlayer::PlayLength(const Track& track) const {
  // The fixed length comes first, then the playlist's own, then the default of 180 seconds.
  if (track_seconds_ > 0) return std::chrono::seconds(track_seconds_);
  return track.seconds > 0 ? std::chrono::seconds(track.seconds) : kUnknownLength;
}

}  // namespace kvo::standin
