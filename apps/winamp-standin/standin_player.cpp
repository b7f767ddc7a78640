/*
 * Keeps the playlist and play state and turns each window message into a change of them and an
 * answer. Time is never counted up: Elapsed() derives it from the clock, and Tick() compares it
 * with the track's length to move on, both on the loop's timer and before each message. position_
 * stays a valid index, or 0 while entries_ is empty; what changes either must keep that, since
 * entries_[position_] is read without a bounds check.
 */
#include "standin_player.h"

#include <algorithm>
#include <thread>

namespace kvo::standin {

using winmsg::Param;
using winmsg::Result;

StandinPlayer::StandinPlayer(std::filesystem::path folder) : folder_(std::move(folder)) {}

void StandinPlayer::Start(const std::vector<std::filesystem::path>& files) {
  if (files.empty()) {
    entries_ = ReadEntries(PlaylistFile());
    return;
  }
  for (const auto& file : files) {
    auto more = ReadEntries(file);
    entries_.insert(entries_.end(), more.begin(), more.end());
  }
  Play();
}

Result StandinPlayer::Handle(const winmsg::Message& message) {
  // Catches up with tracks that ended since the last tick, so the message acts on the current one.
  Tick();
  switch (message.msg) {
    case winmsg::kWmCommand:
      return Command(message.wparam);
    case winmsg::kWmUser:
      return User(message.lparam, message.wparam);
    case winmsg::kWmCopyData:
      if (message.lparam == kIpcPlayFile && !message.data.empty()) {
        auto more = ReadEntries(std::filesystem::path(message.data));
        entries_.insert(entries_.end(), more.begin(), more.end());
        return 1;
      }
      return 0;
    case winmsg::kWmClose:
      close_requested_ = true;
      return 0;
    default:
      return 0;
  }
}

Result StandinPlayer::Command(Param command) {
  switch (command) {
    case kCmdClose: close_requested_ = true; break;
    case kCmdRepeat: repeat_ = !repeat_; break;
    case kCmdShuffle: shuffle_ = !shuffle_; break;
    case kCmdPrevious: Step(-1); break;
    case kCmdPlay: Play(); break;
    case kCmdPause: Pause(); break;
    case kCmdStop: Stop(); break;
    case kCmdNext: Step(1); break;
    case kCmdVolumeUp: SetVolume(volume_ + kVolumeStep); break;
    case kCmdVolumeDown: SetVolume(volume_ - kVolumeStep); break;
    default: break;
  }
  return 0;
}

Result StandinPlayer::User(Param code, Param value) {
  switch (code) {
    case kIpcDelete:
      Stop();
      entries_.clear();
      position_ = 0;
      return 0;
    case kIpcStartPlay:
      Play();
      return 0;
    case kIpcIsPlaying:
      return state_ == State::kPlaying ? 1 : state_ == State::kPaused ? 3
                                                                      : 0;
    case kIpcGetOutputTime:
      if (value == 1) return entries_.empty() ? -1 : entries_[position_].length;
      if (value == 0) return state_ == State::kStopped ? -1 : Elapsed().count();
      return -1;
    case kIpcWritePlaylist:
      WriteEntries(PlaylistFile(), entries_);
      return static_cast<Result>(position_);
    case kIpcSetPlaylistPos:
      // The sign is tested before the cast, which would turn -1 into a huge index. A position out
      // of range changes nothing.
      if (value >= 0 && static_cast<std::size_t>(value) < entries_.size()) Select(static_cast<std::size_t>(value));
      return 0;
    case kIpcSetVolume:
      if (value != kAskVolume) SetVolume(value);
      return volume_;
    case kIpcGetListPos:
      return static_cast<Result>(position_);
    case kIpcStall:
      // Busy, as a Winamp reading a large playlist or waking a disk: no
      // message is handled meanwhile.
      if (value > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<Param>(value, kLongestStall)));
      return 0;
    default:
      return 0;
  }
}

void StandinPlayer::Play() {
  if (entries_.empty()) return;
  played_ = std::chrono::milliseconds(0);
  playing_since_ = Clock::now();
  state_ = State::kPlaying;
}

void StandinPlayer::Pause() {
  if (state_ == State::kPlaying) {
    // Elapsed() has to be read while the state is still kPlaying; afterwards it returns played_
    // alone and the current stretch would be lost.
    played_ = Elapsed();
    state_ = State::kPaused;
  } else if (state_ == State::kPaused) {
    playing_since_ = Clock::now();
    state_ = State::kPlaying;
  }
}

void StandinPlayer::Stop() {
  state_ = State::kStopped;
  played_ = std::chrono::milliseconds(0);
}

void StandinPlayer::Step(int direction) {
  if (entries_.empty()) return;
  const std::size_t count = entries_.size();
  // Adding count - 1 steps back without going below zero in unsigned arithmetic: from 0 of 5, (0 +
  // 4) % 5 = 4.
  std::size_t next = direction > 0 ? (position_ + 1) % count : (position_ + count - 1) % count;
  if (shuffle_ && count > 1) {
    std::uniform_int_distribution<std::size_t> pick(0, count - 2);
    next = pick(random_);
    // With 5 tracks and position 2 the pick is 0 to 3; 0 and 1 stay, 2 and 3 become 3 and 4, so
    // the other four are equally likely.
    if (next >= position_) ++next;  // any track but the current one
  }
  Select(next);
}

void StandinPlayer::Select(std::size_t index) {
  position_ = index;
  played_ = std::chrono::milliseconds(0);
  playing_since_ = Clock::now();
}

// Clamps before narrowing to int: 254 + 4 gives 255, and a huge wParam cannot wrap.
void StandinPlayer::SetVolume(long long volume) { volume_ = static_cast<int>(std::clamp(volume, 0LL, 255LL)); }

std::chrono::milliseconds StandinPlayer::Elapsed() const {
  if (state_ != State::kPlaying) return played_;
  return played_ + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - playing_since_);
}

void StandinPlayer::Tick() {
  // Loops because several short tracks may have ended since the last call. A length of 0 is
  // unknown, so such a track plays on until a message changes it.
  while (state_ == State::kPlaying && !entries_.empty() && entries_[position_].length > 0) {
    const std::chrono::milliseconds length = std::chrono::seconds(entries_[position_].length);
    const std::chrono::milliseconds elapsed = Elapsed();
    if (elapsed < length) return;
    // The track has ended: the next one starts where it ended.
    const Clock::time_point ended = Clock::now() - (elapsed - length);
    if (position_ + 1 < entries_.size() || shuffle_ || repeat_) {
      Step(1);
      // Overrides the start time Select() just set to now. If a 3 s track is found at 7.5 s, the
      // next began 4.5 s ago; if that also lasts 3 s, the loop passes it too and leaves 1.5 s for
      // the one after.
      playing_since_ = ended;
    } else {
      Stop();
    }
  }
}

std::string StandinPlayer::Title() const {
  if (entries_.empty()) return "Winamp";
  return std::to_string(position_ + 1) + ". " + entries_[position_].display + " - Winamp";
}

}  // namespace kvo::standin
