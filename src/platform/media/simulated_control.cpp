// The simulated media-player control: a playlist and a clock, no sound.

#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/media/media_control.h"
#include "platform/media/media_playlist_file.h"

namespace kvo::media {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// How long the state "media ended" lasts after the last item ended.
constexpr Seconds kMediaEndedFor{1.0};

// No timer runs here: the state is brought up to date by Advance when a member asks for it or is
// about to act on it. The position is offset_ plus the clock time since started_, which counts
// only while playing. current_ is -1 or an index into items_, and each edit of the list must keep
// it so.
class SimulatedControl final : public MediaControl {
 public:
  explicit SimulatedControl(MediaClock clock) : clock_(std::move(clock)) {
    // An empty clock is replaced here, so the other members call clock_ without a test.
    if (!clock_) clock_ = [] { return Clock::now(); };
  }

  bool autoStart() const override { return auto_start_; }
  void SetAutoStart(bool value) override { auto_start_ = value; }
  bool mute() const override { return mute_; }
  void SetMute(bool value) override { mute_ = value; }
  std::int32_t Volume() const override { return volume_; }
  void SetVolume(std::int32_t value) override { volume_ = value < 0 ? 0 : value > 100 ? 100
                                                                                      : value; }

  std::string URL() const override { return url_; }

  void SetURL(const std::string& url) override {
    if (url.empty()) return close();
    const bool is_list = EqualsNoCase(std::filesystem::path(url).extension().string(), ".m3u");
    // A file that is not an .m3u list becomes a single item of unknown duration, which plays until
    // told otherwise.
    SetURL(url, is_list ? ReadPlaylistFile(url) : std::vector<MediaItem>{NamedItem(url)});
  }

  std::vector<MediaItem> SetURL(const std::string& url, std::vector<MediaItem> items) override {
    if (url.empty()) {
      close();
      return {};
    }
    url_ = url;
    has_playlist_ = true;
    // The old items are handed back rather than destroyed here, so the caller chooses where a long
    // list is freed.
    std::vector<MediaItem> before = std::exchange(items_, std::move(items));
    current_ = items_.empty() ? -1 : 0;
    // Clears the old position even when autoStart is off and nothing starts below.
    StopAt(kStateReady);
    if (auto_start_ && current_ >= 0) StartAt(current_);
    return before;
  }

  void play() override {
    // Time is settled first, so an item that has already run out is not taken as still playing.
    Advance();
    if (current_ < 0) {
      if (items_.empty()) return;
      current_ = 0;
    }
    if (state_ == kStatePlaying) return;
    if (state_ == kStatePaused) {
      Resume();
    } else {
      // Starts from the beginning, also after "media ended", where current_ is still the last
      // item.
      StartAt(current_);
    }
  }

  void pause() override {
    Advance();
    if (state_ != kStatePlaying) return;
    // Must be taken while started_ still counts. Played from 10 s and paused at 14 s, the offset
    // is 4; resumed at 60 s, the position at 61 s is 5.
    offset_ = Elapsed();
    state_ = kStatePaused;
  }

  void stop() override {
    Advance();
    if (current_ < 0) return;
    StopAt(kStateStopped);
  }

  void next() override { Step(+1); }
  void previous() override { Step(-1); }

  void playItem(std::int32_t index) override {
    CheckIndex(index);
    // Needs no Advance, since StartAt overwrites the item, position and state.
    StartAt(index);
  }

  std::optional<MediaItem> currentMedia() override {
    Advance();
    if (current_ < 0) return std::nullopt;
    return items_[static_cast<std::size_t>(current_)];
  }

  bool HasPlaylist() const override { return has_playlist_; }

  std::int32_t Count() const override {
    CheckPlaylist();
    return static_cast<std::int32_t>(items_.size());
  }

  const MediaItem& item(std::int32_t index) const override {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)];
  }

  void insertItem(std::int32_t index, const std::string& file) override {
    CheckPlaylist();
    // Time already run is settled against the list as it was, before the edit shifts the indexes.
    Advance();
    const std::int32_t at = index < 0 ? 0 : index > Count() ? Count()
                                                            : index;
    items_.insert(items_.begin() + at, NamedItem(file));
    // Keeps current_ on the same item: inserting at 1 while item 1 plays makes it item 2. With no
    // current item, -1 stays -1.
    if (current_ >= at) ++current_;
  }

  void appendItem(const std::string& file) override { insertItem(Count(), file); }

  void RemoveItem(std::int32_t index) override {
    CheckIndex(index);
    Advance();
    items_.erase(items_.begin() + index);
    if (index < current_) {
      --current_;
    } else if (index == current_) {
      // The item being played is gone: the player stops at the one that took its place.
      if (current_ >= static_cast<std::int32_t>(items_.size())) current_ = static_cast<std::int32_t>(items_.size()) - 1;
      StopAt(current_ < 0 ? kStateReady : kStateStopped);
    }
  }

  std::int32_t playState() override {
    Advance();
    return state_;
  }

  void close() override {
    url_.clear();
    items_.clear();
    has_playlist_ = false;
    current_ = -1;
    StopAt(kStateReady);
  }

 private:
  void CheckPlaylist() const {
    if (!has_playlist_) throw std::logic_error("the media player has no current playlist");
  }
  void CheckIndex(std::int32_t index) const {
    // Comes first, so a missing playlist is reported as such and not as a bad index.
    CheckPlaylist();
    if (index < 0 || index >= static_cast<std::int32_t>(items_.size())) {
      throw std::out_of_range("the playlist has no item " + std::to_string(index));
    }
  }

  Seconds Elapsed() const { return offset_ + (clock_() - started_); }

  void StartAt(std::int32_t index) {
    current_ = index;
    offset_ = Seconds{0};
    started_ = clock_();
    state_ = kStatePlaying;
  }

  void Resume() {
    // Leaves offset_ alone, unlike StartAt, so playing goes on from the paused position.
    started_ = clock_();
    state_ = kStatePlaying;
  }

  // Keeps current_: only the position is lost, and a later play starts that item from its
  // beginning.
  void StopAt(std::int32_t state) {
    offset_ = Seconds{0};
    state_ = state;
  }

  void Step(int direction) {
    Advance();
    const std::int32_t target = current_ + direction;
    // There is no wrap-around: a step past either end changes nothing, and a playing item plays
    // on.
    if (current_ < 0 || target < 0 || target >= static_cast<std::int32_t>(items_.size())) return;
    // A paused player starts playing the new item; otherwise the step only selects it.
    if (state_ == kStatePlaying || state_ == kStatePaused) {
      StartAt(target);
    } else {
      current_ = target;
      StopAt(kStateStopped);
    }
  }

  // Lets the clock's time run: items of known duration end one after the other.
  void Advance() {
    if (state_ == kStateMediaEnded) {
      if (clock_() - ended_at_ >= kMediaEndedFor) StopAt(kStateStopped);
      return;
    }
    // Loops because several items may have ended since the last call.
    while (state_ == kStatePlaying && current_ >= 0) {
      const double duration = items_[static_cast<std::size_t>(current_)].duration;
      if (duration <= 0) return;
      const Seconds elapsed = Elapsed();
      if (elapsed.count() < duration) return;
      // The moment the item really ended, not the moment of asking. With items of 3 s and 4 s
      // started at 0 and asked at 5 s, the first ended at 3 s, so the second starts there and is 2
      // s in.
      const auto ended = clock_() - std::chrono::duration_cast<Clock::duration>(elapsed - Seconds{duration});
      if (current_ + 1 < static_cast<std::int32_t>(items_.size())) {
        current_ += 1;
        offset_ = Seconds{0};
        started_ = ended;
      } else {
        state_ = kStateMediaEnded;
        ended_at_ = ended;
        offset_ = Seconds{0};
        // Asked late, the "media ended" second may be over as well: a last item that ended 2 s ago
        // goes straight to stopped.
        if (clock_() - ended_at_ >= kMediaEndedFor) StopAt(kStateStopped);
      }
    }
  }

  MediaClock clock_;
  bool auto_start_ = true;
  bool mute_ = false;
  std::int32_t volume_ = 50;
  std::string url_;
  bool has_playlist_ = false;
  std::vector<MediaItem> items_;
  std::int32_t current_ = -1;
  std::int32_t state_ = kStateReady;
  // Playing time gathered before started_; pausing stores the position here.
  Seconds offset_{0};
  Clock::time_point started_{};
  // Has a meaning only in the state "media ended".
  Clock::time_point ended_at_{};
};

}  // namespace

std::unique_ptr<MediaControl> MakeSimulatedControl(MediaClock clock) {
  return std::make_unique<SimulatedControl>(std::move(clock));
}

}  // namespace kvo::media
