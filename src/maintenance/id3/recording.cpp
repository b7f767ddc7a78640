#include "maintenance/id3/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "common/file_descriptor.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/window/fault_text.h"

namespace kvo::maintenance {
namespace {

constexpr std::uint64_t kBlock = 4096;
constexpr std::uint64_t kSampledBlocks = 3;
// Audio up to this length is taken whole.
constexpr std::uint64_t kWhole = (kSampledBlocks + 1) * kBlock;
// The end of a file is read at once, as far as this: the tags there are mostly smaller.
constexpr std::uint64_t kTailWindow = 1024;
// How far zero bytes are passed over between a tag and the audio.
constexpr std::uint64_t kZeroLimit = 64 * 1024;
// The longest Lyrics3 v1 block: "LYRICSBEGIN", up to 5,100 bytes of lyrics, "LYRICSEND".
constexpr std::uint64_t kLyrics3v1Longest = 11 + 5100 + 9;

std::uint64_t LittleEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// MurmurHash64A of the bytes, seeded.
std::uint64_t Murmur64(std::string_view data, std::uint64_t seed) {
  constexpr std::uint64_t kM = 0xc6a4a7935bd1e995ULL;
  constexpr int kR = 47;
  std::uint64_t h = seed ^ (data.size() * kM);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t words = data.size() / 8;
  for (std::size_t n = 0; n < words; ++n) {
    std::uint64_t k = LittleEndian(bytes + 8 * n, 8);
    k *= kM;
    k ^= k >> kR;
    k *= kM;
    h ^= k;
    h *= kM;
  }
  const std::size_t rest = data.size() % 8;
  if (rest > 0) {
    h ^= LittleEndian(bytes + 8 * words, static_cast<int>(rest));
    h *= kM;
  }
  h ^= h >> kR;
  h *= kM;
  h ^= h >> kR;
  return h;
}

// Reads a file's bytes, keeping its first and last few kilobytes once read.
class Reader {
 public:
  Reader(int fd, std::uint64_t size, const std::string& path) : fd_(fd), size_(size), path_(path) {}

  // The bytes [at, at + count) of the file, valid until the next call.
  std::string_view At(std::uint64_t at, std::uint64_t count) {
    for (const Kept* kept : {&head_, &tail_}) {
      if (at >= kept->at && at + count <= kept->at + kept->bytes.size()) {
        return std::string_view(kept->bytes).substr(at - kept->at, count);
      }
    }
    Read(other_, at, count);
    return other_.bytes;
  }

  // Keeps the file's first `count` bytes, and its last `count` bytes.
  void KeepHead(std::uint64_t count) { Read(head_, 0, std::min(count, size_)); }
  void KeepTail(std::uint64_t count) {
    const std::uint64_t kept = std::min(count, size_);
    Read(tail_, size_ - kept, kept);
  }

 private:
  struct Kept {
    std::uint64_t at = 0;
    std::string bytes;
  };
  void Read(Kept& into, std::uint64_t at, std::uint64_t count) {
    into.at = at;
    into.bytes.resize(count);
    std::uint64_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, into.bytes.data() + done, count - done, static_cast<off_t>(at + done));
      if (n < 0) throw SystemFailure("Cannot read file " + path_);
      if (n == 0) throw HouseFault("Cannot read file " + path_ + ": it is shorter than it was");
      done += static_cast<std::uint64_t>(n);
    }
  }

  int fd_;
  std::uint64_t size_;
  const std::string& path_;
  Kept head_, tail_, other_;
};

const unsigned char* Bytes(std::string_view view) { return reinterpret_cast<const unsigned char*>(view.data()); }

// The size an ID3v2 header or footer gives (four bytes of seven bits), or nothing.
std::optional<std::uint64_t> SyncSafe(std::string_view four) {
  std::uint64_t size = 0;
  for (const unsigned char byte : four) {
    if (byte >= 0x80) return std::nullopt;
    size = size << 7 | byte;
  }
  return size;
}

// The ID3v2 tag whose header is `header` (10 bytes): its whole length, or nothing.
std::optional<std::uint64_t> ID3v2Length(std::string_view header, std::string_view marker) {
  if (header.substr(0, 3) != marker) return std::nullopt;
  const auto version = static_cast<unsigned char>(header[3]);
  if (version < 2 || version > 4 || static_cast<unsigned char>(header[4]) == 0xFF) return std::nullopt;
  const std::optional<std::uint64_t> size = SyncSafe(header.substr(6, 4));
  if (!size) return std::nullopt;
  const bool footer = version == 4 && (static_cast<unsigned char>(header[5]) & 0x10) != 0;
  return 10 + *size + (footer ? 10 : 0);
}

// The length of the tag that ends at `end`, or 0 when none does.
std::uint64_t TagEndingAt(Reader& reader, std::uint64_t end) {
  if (end >= kTrailerSize && reader.At(end - kTrailerSize, 3) == "TAG") return kTrailerSize;
  if (end >= 32) {
    const std::string_view footer = reader.At(end - 32, 32);
    if (footer.starts_with("APETAGEX")) {
      const std::uint64_t size = LittleEndian(Bytes(footer) + 12, 4);  // the items and the footer
      const bool header = (LittleEndian(Bytes(footer) + 20, 4) & 0x80000000u) != 0;
      const std::uint64_t length = size + (header ? 32 : 0);
      if (size >= 32 && length <= end) return length;
    }
  }
  if (end >= 15) {
    const std::string_view footer = reader.At(end - 15, 15);
    if (footer.substr(6) == "LYRICS200" &&
        std::all_of(footer.begin(), footer.begin() + 6, [](char c) { return c >= '0' && c <= '9'; })) {
      const std::uint64_t length = std::stoull(std::string(footer.substr(0, 6))) + 15;
      if (length <= end && reader.At(end - length, 11) == "LYRICSBEGIN") return length;
    }
  }
  if (end >= 9 && reader.At(end - 9, 9) == "LYRICSEND") {
    const std::uint64_t from = end - std::min(end, kLyrics3v1Longest);
    const std::string_view before = reader.At(from, end - from);
    const std::size_t begin = before.find("LYRICSBEGIN");
    if (begin != std::string_view::npos) return before.size() - begin;
  }
  if (end >= 20) {
    // The footer repeats the header: the length is the whole tag's, footer included.
    const std::optional<std::uint64_t> length = ID3v2Length(reader.At(end - 10, 10), "3DI");
    if (length && *length <= end && reader.At(end - *length, 3) == "ID3") return *length;
  }
  return 0;
}

// The audio of the file `reader` reads, of `size` bytes.
AudioSpan FindAudioIn(Reader& reader, std::uint64_t size) {
  if (size <= kWhole + kTailWindow) {
    reader.KeepHead(size);  // all of it, at once
  } else {
    reader.KeepHead(kBlock);
    reader.KeepTail(kTailWindow);
  }
  AudioSpan audio{0, size};
  while (const std::uint64_t length = TagEndingAt(reader, audio.end)) audio.end -= length;
  while (audio.end - audio.begin >= 10) {
    const std::optional<std::uint64_t> length = ID3v2Length(reader.At(audio.begin, 10), "ID3");
    if (!length || *length > audio.end - audio.begin) break;  // a broken tag: the rest is taken as audio
    audio.begin += *length;
  }
  // Zero bytes at either side, a block at a time.
  const std::uint64_t first = audio.begin;
  while (audio.begin < audio.end && audio.begin - first < kZeroLimit) {
    const std::string_view block = reader.At(audio.begin, std::min(kBlock, audio.end - audio.begin));
    const std::size_t audible = block.find_first_not_of('\0');
    audio.begin += audible == std::string_view::npos ? block.size() : audible;
    if (audible != std::string_view::npos) break;
  }
  const std::uint64_t last = audio.end;
  while (audio.end > audio.begin && last - audio.end < kZeroLimit) {
    const std::uint64_t count = std::min(kBlock, audio.end - audio.begin);
    const std::string_view block = reader.At(audio.end - count, count);
    const std::size_t audible = block.find_last_not_of('\0');
    audio.end -= audible == std::string_view::npos ? block.size() : block.size() - audible - 1;
    if (audible != std::string_view::npos) break;
  }
  return audio;
}

}  // namespace

AudioSpan FindAudio(int fd, std::uint64_t size, const std::string& path) {
  Reader reader(fd, size, path);
  return FindAudioIn(reader, size);
}

std::uint64_t ReadRecording(int fd, std::uint64_t size, const std::string& path) {
  Reader reader(fd, size, path);
  const AudioSpan audio = FindAudioIn(reader, size);
  const std::uint64_t length = audio.end - audio.begin;
  if (length == 0) return 0;
  std::uint64_t digest = Murmur64({}, length);
  if (length <= kWhole) {
    digest = Murmur64(reader.At(audio.begin, length), digest);
  } else {
    // Blocks at a quarter, half and three quarters of the audio: past any opening silence.
    for (std::uint64_t k = 1; k <= kSampledBlocks; ++k) {
      const std::uint64_t at = audio.begin + (length - kBlock) * k / (kSampledBlocks + 1);
      digest = Murmur64(reader.At(at, kBlock), digest);
    }
  }
  return digest == 0 ? 1 : digest;
}

std::uint64_t ReadRecording(const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) throw SystemFailure("Cannot read file " + path);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) throw SystemFailure("Cannot read file " + path);
  if (!S_ISREG(info.st_mode)) throw HouseFault("Cannot read file " + path + ": not a file");
  return ReadRecording(fd.Get(), static_cast<std::uint64_t>(info.st_size), path);
}

}  // namespace kvo::maintenance
