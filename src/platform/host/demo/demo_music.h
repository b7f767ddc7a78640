#pragma once

// The files of the demo library, made by our own code: silent MP3 sound
// files with an ID3v1.1 trailer, and plain drawn album covers.

#include <string>

namespace kvo::host::demo {

struct DemoTrack {
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  int track = 0;
  int seconds = 0;
};

// The bytes of an MP3 file of `track.seconds` seconds of silence (MPEG-1
// layer III frames, 128 kbit/s, 44.1 kHz) followed by the track's ID3v1.1
// tag (genre "Other").
std::string SilentMp3(const DemoTrack& track);

// The bytes of a square JPEG cover of `size` pixels: a background of the
// given colour with the album's and the artist's names.
std::string CoverJpeg(const std::string& artist, const std::string& album, int size, int red, int green, int blue);

}  // namespace kvo::host::demo
