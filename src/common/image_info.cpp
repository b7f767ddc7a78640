#include "common/image_info.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace kvo {
namespace {

// The header buffer: the file's first bytes, zeros where the file is shorter.
class HeaderBuffer {
 public:
  explicit HeaderBuffer(std::span<const std::uint8_t> bytes) : bytes_(std::make_unique<Bytes>()) {
    const std::size_t n = std::min(bytes.size(), kImageHeaderBytes);
    std::copy_n(bytes.begin(), n, bytes_->begin());  // an empty span may have no data pointer
  }
  std::int32_t operator[](std::size_t i) const noexcept { return (*bytes_)[i]; }
  // high × 256 + low
  std::int32_t MakeWord(std::size_t low, std::size_t high) const noexcept { return (*this)[high] * 256 + (*this)[low]; }

 private:
  using Bytes = std::array<std::uint8_t, kImageHeaderBytes>;
  std::unique_ptr<Bytes> bytes_;
};

// Sets the depth when it fits in a byte, else marks the overflow.
void SetDepth(ImageHeader& header, std::int32_t depth) {
  if (depth > 255) {
    header.depth_overflow = true;
  } else {
    header.Depth = static_cast<std::uint8_t>(depth);
  }
}

// PNG depth by colour type and bit depth; -1 for an unknown colour type.
std::int32_t PngDepth(std::int32_t colour_type, std::int32_t bit_depth) {
  switch (colour_type) {
    case 0: return bit_depth;
    case 2: return bit_depth * 3;
    case 3: return 8;
    case 4: return bit_depth * 2;
    case 6: return bit_depth * 4;
    default: return -1;
  }
}

bool IsFrameHeader(std::int32_t code) {
  return (code >= 0xC0 && code <= 0xCF) && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// The walk over the JPEG markers up to offset 65525: the first frame header
// after the start pattern FF D8 FF.
void WalkJpegMarkers(const HeaderBuffer& b, ImageHeader& header) {
  constexpr std::size_t kEnd = 65525;
  std::size_t i = 0;
  while (i < kEnd && !(b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF)) ++i;
  if (i >= kEnd) return;
  std::size_t p = i + 2;
  while (p < kEnd) {
    if (b[p] == 0xFF && b[p + 1] != 0xFF) {
      const std::int32_t code = b[p + 1];
      if (IsFrameHeader(code)) {
        header.ImageType = eImageType::itJPEG;
        header.Height = b.MakeWord(p + 6, p + 5);
        header.Width = b.MakeWord(p + 8, p + 7);
        SetDepth(header, b[p + 9] * 8);
        return;
      }
      p += 1 + static_cast<std::size_t>(b.MakeWord(p + 3, p + 2));
    } else {
      ++p;
    }
  }
}

}  // namespace

ImageHeader ReadImageHeader(std::span<const std::uint8_t> bytes) noexcept {
  ImageHeader header;
  const HeaderBuffer b(bytes);

  if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N') {
    header.ImageType = eImageType::itPNG;
    const std::int32_t depth = PngDepth(b[25], b[24]);
    if (depth < 0) {
      header.ImageType = eImageType::itUNKNOWN;
    } else {
      SetDepth(header, depth);
      header.Width = b.MakeWord(19, 18);
      header.Height = b.MakeWord(23, 22);
    }
  }
  if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
    header.ImageType = eImageType::itGIF;
    header.Width = b.MakeWord(6, 7);
    header.Height = b.MakeWord(8, 9);
    header.Depth = static_cast<std::uint8_t>((b[10] & 7) + 1);
  }
  if (b[0] == 'B' && b[1] == 'M') {
    header.ImageType = eImageType::itBMP;
    header.Width = b.MakeWord(18, 19);
    // The height is signed: a top-down bitmap stores it negative. Its
    // magnitude is the image's height.
    const auto height = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[22]) | (static_cast<std::uint32_t>(b[23]) << 8) |
                                                  (static_cast<std::uint32_t>(b[24]) << 16) |
                                                  (static_cast<std::uint32_t>(b[25]) << 24));
    header.Height = static_cast<std::int32_t>((height < 0 ? -static_cast<std::int64_t>(height) : height) & 0xFFFF);
    header.Depth = static_cast<std::uint8_t>(b[28]);
  }
  if (header.ImageType == eImageType::itUNKNOWN) WalkJpegMarkers(b, header);
  return header;
}

void ImageInfo::ReadImageInfo(const std::string& sFileName) {
  header_ = ImageHeader{};
  std::ifstream file(sFileName, std::ios::binary);
  if (!file) {
    Fail(sFileName, std::runtime_error(std::string("cannot open the file: ") + std::strerror(errno)));
    return;
  }
  std::vector<std::uint8_t> bytes(kImageHeaderBytes);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) {
    Fail(sFileName, std::runtime_error("cannot read the file"));
    return;
  }
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  header_ = ReadImageHeader(bytes);
  if (header_.depth_overflow) Fail(sFileName, std::overflow_error("the colour depth does not fit in a byte"));
}

void ImageInfo::Fail(const std::string& file, const std::exception& error) const {
  if (log_) log_("ReadImageInfo file " + file, error);
}

}  // namespace kvo
