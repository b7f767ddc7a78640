#pragma once

// The small conversions of the Winamp player: its volume scale, the m:ss
// length text, the command line that starts Winamp for a slot, and where
// Winamp writes its playlist.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::winamp {

// Winamp's window messages: a command is message 273 with the command number
// as first parameter; a user message is 1024 with the parameter first and
// the code second; a copy-data message carries its code second and its data.
inline constexpr std::int32_t kCmdClose = 40001;
inline constexpr std::int32_t kCmdRepeat = 40022;
inline constexpr std::int32_t kCmdShuffle = 40023;
inline constexpr std::int32_t kCmdPrevious = 40044;
inline constexpr std::int32_t kCmdPlay = 40045;
inline constexpr std::int32_t kCmdPause = 40046;
inline constexpr std::int32_t kCmdStop = 40047;
inline constexpr std::int32_t kCmdNext = 40048;
inline constexpr std::int32_t kCmdVolumeUp = 40058;
inline constexpr std::int32_t kCmdVolumeDown = 40059;
inline constexpr std::int32_t kUserClearPlaylist = 101;
inline constexpr std::int32_t kUserStartPlayback = 102;
inline constexpr std::int32_t kUserPlayState = 104;
inline constexpr std::int32_t kUserTrackLength = 105;
inline constexpr std::int32_t kUserWritePlaylist = 120;
inline constexpr std::int32_t kUserSetPosition = 121;
inline constexpr std::int32_t kUserVolume = 122;
inline constexpr std::int32_t kUserPosition = 125;
inline constexpr std::int32_t kAskVolume = -666;
// The copy-data message's code of a file Winamp adds to its playlist (an
// .m3u: its entries), without playing.
inline constexpr std::int32_t kCopyPlayFile = 100;

// Winamp's volume (0 to 255) in percent: times 100 / 256, to the nearest
// whole number, halves to the even neighbour (255 gives 100, 32 gives 12).
std::int32_t VolumePercent(std::int64_t winamp_volume);

// Seconds as minutes, ":" and two-digit seconds (245 gives "4:05"); a
// negative length counts as 0.
std::string LengthText(std::int64_t seconds);

// The window class of the Winamp of a slot: "kvoMusic" and the slot.
std::string WinampClassName(std::int16_t slot);

// The arguments Winamp is started with for a slot, with a playlist file
// when one is given: "/CLASS=kvoMusic<slot>" [file].
std::vector<std::string> WinampArguments(std::int16_t slot, const std::string& playlist_file = {});

// The "winamp.m3u" Winamp writes beside its program: the program path with
// "winamp.exe" (any letter case) replaced by "winamp.m3u"; for a program of
// another name, "winamp.m3u" in the program's folder.
std::filesystem::path WinampPlaylistFile(std::string_view executable_file);

}  // namespace kvo::winamp
