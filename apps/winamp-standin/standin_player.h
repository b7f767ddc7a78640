#pragma once

// What the Winamp stand-in holds and how it answers window messages: a
// playlist, a play state, a position in the current track that advances with
// the clock while playing, a volume, repeat and shuffle. It plays no sound.
// Single-threaded: the program's loop calls every member.

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/winmsg/winmsg.h"
#include "standin_playlist.h"

namespace kvo::standin {

// Command numbers (wParam of kWmCommand).
inline constexpr winmsg::Param kCmdClose = 40001;
inline constexpr winmsg::Param kCmdRepeat = 40022;
inline constexpr winmsg::Param kCmdShuffle = 40023;
inline constexpr winmsg::Param kCmdPrevious = 40044;
inline constexpr winmsg::Param kCmdPlay = 40045;
inline constexpr winmsg::Param kCmdPause = 40046;
inline constexpr winmsg::Param kCmdStop = 40047;
inline constexpr winmsg::Param kCmdNext = 40048;
inline constexpr winmsg::Param kCmdVolumeUp = 40058;
inline constexpr winmsg::Param kCmdVolumeDown = 40059;

// User message codes (lParam of kWmUser).
inline constexpr winmsg::Param kIpcPlayFile = 100;  // with kWmCopyData: enqueue the path in the data
inline constexpr winmsg::Param kIpcDelete = 101;
inline constexpr winmsg::Param kIpcStartPlay = 102;
inline constexpr winmsg::Param kIpcIsPlaying = 104;
inline constexpr winmsg::Param kIpcGetOutputTime = 105;
inline constexpr winmsg::Param kIpcWritePlaylist = 120;
inline constexpr winmsg::Param kIpcSetPlaylistPos = 121;
inline constexpr winmsg::Param kIpcSetVolume = 122;
inline constexpr winmsg::Param kIpcGetListPos = 125;
// The stand-in's own: stall for wParam milliseconds (at most a minute).
inline constexpr winmsg::Param kIpcStall = 900;
inline constexpr winmsg::Param kLongestStall = 60000;

inline constexpr winmsg::Param kAskVolume = -666;
inline constexpr int kVolumeStep = 4;  // of 255, about 1.6 %
inline constexpr int kInitialVolume = 200;

class StandinPlayer {
 public:
  using Clock = std::chrono::steady_clock;

  // `folder` is where "winamp.m3u" is read at start and written on request.
  explicit StandinPlayer(std::filesystem::path folder);

  // Loads the files of the command line (or, without files, the saved
  // winamp.m3u) and starts playing when files were given.
  void Start(const std::vector<std::filesystem::path>& files);

  // Answers one window message. Unknown messages answer 0.
  winmsg::Result Handle(const winmsg::Message& message);

  // Moves to the next track when the current one has played to its end.
  void Tick();

  // "<n>. <text> - Winamp", or "Winamp" with an empty playlist.
  std::string Title() const;

  bool CloseRequested() const noexcept { return close_requested_; }

  std::filesystem::path PlaylistFile() const { return folder_ / "winamp.m3u"; }

 private:
  enum class State {
    kStopped,
    kPlaying,
    kPaused
  };

  winmsg::Result Command(winmsg::Param command);
  winmsg::Result User(winmsg::Param code, winmsg::Param value);

  void Play();
  void Pause();
  void Stop();
  void Step(int direction);
  void Select(std::size_t index);
  void SetVolume(long long volume);
  std::chrono::milliseconds Elapsed() const;

  std::filesystem::path folder_;
  std::vector<Entry> entries_;
  std::size_t position_ = 0;
  State state_ = State::kStopped;
  // Time played of the current track before the current stretch of playing.
  std::chrono::milliseconds played_{0};
  Clock::time_point playing_since_{};
  int volume_ = kInitialVolume;
  bool repeat_ = false;
  bool shuffle_ = false;
  bool close_requested_ = false;
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace kvo::standin
