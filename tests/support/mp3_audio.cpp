/*
 * Builds test songs from whole MP3 frames, silent ones first and then a run taken from a demo
 * track. Frames splits a track at its frame headers, and Mp3Audio keeps the result per tone for
 * the life of the program, so that later songs of that tone need no reading. Because pieces are
 * joined at frame borders, a decoder meets a header wherever one ends.
 */
#include "support/mp3_audio.h"

#include <array>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/files.h"

namespace kvo::test {
namespace {

constexpr int kBitRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kSampleRate = 44100;
// Header of a frame without padding: MPEG-1 layer III, 96 kbit/s, 44.1 kHz, mono.
constexpr std::array<unsigned char, 4> kHeader = {0xFF, 0xFB, 0x70, 0xC4};

// The frames of a demo track, its encoder's header frame ("Info") left out.
std::vector<std::string> Frames(int tone) {
  const std::string bytes =
      ReadFile(std::string(KVO_BIN_DIR) + "/../share/kvoMusic/demo/track" + std::to_string(tone) + ".mp3");
  if (bytes.empty()) throw std::runtime_error("the demo track " + std::to_string(tone) + " is missing");
  std::vector<std::string> frames;
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    const auto byte = [&](std::size_t n) { return static_cast<unsigned char>(bytes[at + n]); };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) throw std::runtime_error("not an MP3 frame in a demo track");
    // At 96 kbit/s, 144 * 96000 / 44100 rounds down to 313 bytes, and a set padding bit makes it
    // 314.
    const std::size_t length = 144 * 1000 * static_cast<std::size_t>(kBitRates[byte(2) >> 4]) / kSampleRate +
                               ((byte(2) >> 1) & 1);
    std::string frame = bytes.substr(at, length);
    at += length;
    // In a mono frame the tag follows 4 header bytes and 17 of side information, hence 21.
    if (frames.empty() && (frame.find("Info") == 21 || frame.find("Xing") == 21)) continue;
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace

std::string SilentMp3Frame() {
  // No bits of sound in either granule: the decoder plays silence.
  std::string frame(144 * 1000 * 96 / kSampleRate, '\0');
  for (std::size_t n = 0; n < kHeader.size(); ++n) frame[n] = static_cast<char>(kHeader[n]);
  return frame;
}

std::string Mp3Audio(const Mp3Sound& sound) {
  static std::mutex mutex;
  static std::map<int, std::vector<std::string>> tracks;
  std::vector<std::string>* frames = nullptr;
  {
    const std::lock_guard lock(mutex);
    auto found = tracks.find(sound.tone);
    // If Frames throws, nothing is stored and the next call tries again.
    if (found == tracks.end()) found = tracks.emplace(sound.tone, Frames(sound.tone)).first;
    // Map entries do not move and these are not changed once made, so the pointer stays good after
    // the lock is let go.
    frames = &found->second;
  }
  if (sound.from < 0 || sound.frames < 0 || static_cast<std::size_t>(sound.from + sound.frames) > frames->size()) {
    throw std::runtime_error("the demo track " + std::to_string(sound.tone) + " holds too few frames");
  }
  std::string audio;
  const std::string silent = SilentMp3Frame();
  for (int n = 0; n < sound.silence; ++n) audio += silent;
  for (int n = 0; n < sound.frames; ++n) audio += (*frames)[static_cast<std::size_t>(sound.from + n)];
  return audio;
}

}  // namespace kvo::test
