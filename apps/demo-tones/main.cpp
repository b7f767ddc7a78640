// demo-tones: writes the sound of one demo track as a WAV file (44.1 kHz,
// mono, 16-bit PCM), which the build encodes to MP3:
//   demo-tones OUT.wav SECONDS ROOT_HZ
// The track is three tones in turn, each a third of SECONDS long: the root,
// its major third and its fifth, each faded in and out so no tone clicks.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr double kAmplitude = 0.3 * 32767;
constexpr double kFadeSeconds = 0.03;
constexpr double kIntervals[] = {1.0, 1.259921, 1.498307};  // root, major third, fifth

std::optional<double> Number(std::string_view text, double low, double high) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value >= low && value <= high)) return std::nullopt;
  return value;
}

std::vector<std::int16_t> Tones(double seconds, double root) {
  const int per_tone = static_cast<int>(seconds * kSampleRate / std::size(kIntervals));
  const int fade = static_cast<int>(kFadeSeconds * kSampleRate);
  std::vector<std::int16_t> samples;
  samples.reserve(static_cast<std::size_t>(per_tone) * std::size(kIntervals));
  for (const double interval : kIntervals) {
    const double step = 2 * std::numbers::pi * root * interval / kSampleRate;
    for (int n = 0; n < per_tone; ++n) {
      const double envelope = std::min({1.0, static_cast<double>(n) / fade, static_cast<double>(per_tone - n) / fade});
      samples.push_back(static_cast<std::int16_t>(std::lround(kAmplitude * envelope * std::sin(step * n))));
    }
  }
  return samples;
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Wav(const std::vector<std::int16_t>& samples) {
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  PutLittleEndian(out, 36 + data_size, 4);
  out += "WAVEfmt ";
  PutLittleEndian(out, 16, 4);  // format block size
  PutLittleEndian(out, 1, 2);   // PCM
  PutLittleEndian(out, 1, 2);   // mono
  PutLittleEndian(out, kSampleRate, 4);
  PutLittleEndian(out, kSampleRate * 2, 4);  // bytes a second
  PutLittleEndian(out, 2, 2);                // bytes a sample
  PutLittleEndian(out, 16, 2);               // bits a sample
  out += "data";
  PutLittleEndian(out, data_size, 4);
  for (const std::int16_t sample : samples) PutLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<double> seconds = argc == 4 ? Number(argv[2], 0.1, 60) : std::nullopt;
  const std::optional<double> root = argc == 4 ? Number(argv[3], 20, 5000) : std::nullopt;
  if (!seconds || !root) {
    std::cerr << "usage: demo-tones OUT.wav SECONDS ROOT_HZ (0.1 to 60 seconds, 20 to 5000 Hz)" << std::endl;
    return 2;
  }
  const std::string bytes = Wav(Tones(*seconds, *root));
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "demo-tones: cannot write " << argv[1] << std::endl;
    return 1;
  }
  return 0;
}
