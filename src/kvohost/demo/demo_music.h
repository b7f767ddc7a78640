#pragma once

// The files of the demo library made by our own code: the ID3v1.1 trailer of
// each track (its sound is encoded by the build) and plain drawn album covers.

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

// The 128 bytes of the track's ID3v1.1 trailer (genre "Other"), each text
// cut or padded with NULs to its field; the comment holds the length as the
// library's tags do ("Length='12'").
std::string Id3v1Trailer(const DemoTrack& track);

// The bytes of a square JPEG cover of `size` pixels: a background of the
// given colour with the album's and the artist's names.
std::string CoverJpeg(const std::string& artist, const std::string& album, int size, int red, int green, int blue);

}  // namespace kvo::host::demo
