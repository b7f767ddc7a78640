#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::test {

// The bytes of a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

// Writes the bytes as the whole file, making the folders on the way.
void WriteFile(const std::filesystem::path& file, std::string_view text);

// A playlist's text whose items on "/music/" name their tracks on the music
// disk `music` instead (a folder of the test's own), where its first
// kTracksMade tracks are made as files of a few bytes unless they are there:
// a player that plays files refuses a list none of whose tracks is there,
// and a load's check needs the first one only.
inline constexpr std::size_t kTracksMade = 64;
std::string OnMusicDisk(const std::string& text, const std::filesystem::path& music);

// The lines of a text, without their "\n"; a last line without one counts.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace kvo::test
