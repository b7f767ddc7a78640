#pragma once

// A song's recording: a digest of the audio a music file holds, without its
// tags, so that a file keeps its recording whatever a tag editor writes into
// it (in place or as a new file), and two songs have two recordings.
//
// The tags left out: at the start, ID3v2 tags (their padding and footer
// within, more than one); at the end, in any order, an ID3v1 trailer, APE
// tags (with their header), Lyrics3 (v1 and v2) and an ID3v2 tag with its
// footer; zero bytes between a tag and the audio (no MP3 frame begins with
// one). The digest is taken from the audio's length and a few blocks spread
// over its middle, never from its first bytes: two songs that open with the
// same silence have two recordings. Short audio is taken whole. A few
// reads of a few kilobytes a file, whatever its size.

#include <cstdint>
#include <string>

namespace kvo::maintenance {

// Where the audio of a file lies: [begin, end).
struct AudioSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool operator==(const AudioSpan&) const = default;
};

// The audio of the file open (for reading) as `fd`, of `size` bytes; `path`
// names it in the errors. Throws std::runtime_error when it cannot be read.
AudioSpan FindAudio(int fd, std::uint64_t size, const std::string& path);

// The recording of the file: never 0; 0 when it holds no audio byte (all tags).
// Throws std::runtime_error when it cannot be read.
std::uint64_t ReadRecording(int fd, std::uint64_t size, const std::string& path);
std::uint64_t ReadRecording(const std::string& path);

}  // namespace kvo::maintenance
