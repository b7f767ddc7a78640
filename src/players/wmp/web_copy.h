#pragma once

// The web copy of a playlist that a browser's media player plays, and the
// cache of its sound files in the host's web folder. Shared by the media
// player and the cache program (apps/cache-mp3), so both name a cached file
// alike: "mp3/<key>/<file>" under the plug-in's web folder, the key a short
// hash of the sound file's whole path (two albums' "01 Intro.mp3" stay two
// files).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvo::wmp {

// A sound file the cache takes: .mp3 .wav .ogg .oga .flac .m4a, any letter case.
bool IsSoundFile(std::string_view path) noexcept;

// Twelve hexadecimal digits of a hash of the path as the playlist gives it.
std::string CacheKey(std::string_view path);

// The cached copy of a sound file named by a playlist line: "<key>/<file>"
// relative to the cache folder. Nothing when the line is no sound file or its
// file name must not become a path (empty, "." or "..", a control character).
std::optional<std::string> CachedName(std::string_view path);

// The playlist line's file as a path on this computer: a path that is not
// rooted is taken from the playlist's folder.
std::filesystem::path SoundFilePath(std::string_view line, const std::filesystem::path& playlist_file);

// Copies the sound file into the cache unless the cached copy exists; true
// when it copied. Throws std::system_error when it cannot.
bool CacheSoundFile(const std::filesystem::path& source, const std::filesystem::path& cache_folder,
                    const std::string& cached_name);

}  // namespace kvo::wmp
