#pragma once

// Real MP3 audio for the tests of music files: frames of the demo house's
// tracks (MPEG-1 layer III, 96 kbit/s, 44.1 kHz, mono, as the build encodes
// them), after as many silent frames as asked, so that songs differ by their
// sound and may open with the same silence.

#include <string>

namespace kvo::test {

struct Mp3Sound {
  int tone = 1;     // the demo track its frames are taken from (1 to 18)
  int frames = 60;  // how many of its frames
  int from = 0;     // the first (0: the first frame of sound, after the encoder's header frame)
  int silence = 0;  // silent frames before them
};

// The audio bytes (no tag). Throws std::runtime_error when the demo track is
// missing or holds too few frames.
std::string Mp3Audio(const Mp3Sound& sound);

// One frame of silence, as the demo tracks' frames are made.
std::string SilentMp3Frame();

}  // namespace kvo::test
