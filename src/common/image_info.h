#pragma once

// The image header reader: width, height, colour depth and kind of a GIF,
// JPEG, PNG or BMP file, read from its first 64 KiB without decoding the
// image. The kind comes from the file's bytes, never from its name.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvo {

enum class eImageType : std::uint8_t {
  itUNKNOWN = 0,
  itGIF = 1,
  itJPEG = 2,
  itPNG = 3,
  itBMP = 4
};

// What a header tells. A depth that does not fit in 8 bits (a PNG bit depth
// too large for its colour type, a JPEG of more than 31 components) leaves
// Depth 0 and sets depth_overflow; kind, width and height stay as read.
struct ImageHeader {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint8_t Depth = 0;
  eImageType ImageType = eImageType::itUNKNOWN;
  bool depth_overflow = false;
};

// How many bytes of a file the reader looks at.
inline constexpr std::size_t kImageHeaderBytes = 65536;

// Reads a header from the first bytes of a file (at most kImageHeaderBytes
// are looked at; missing bytes read as 0). Pure, never throws.
ImageHeader ReadImageHeader(std::span<const std::uint8_t> bytes) noexcept;

// One reader object: ReadImageInfo, then the four values of the last file
// read (0 and itUNKNOWN before the first read and after a failure). A file
// that cannot be read and a depth that does not fit are reported to the
// failure log as "ReadImageInfo file " and the name, with the error; an
// empty file is no failure. Any thread; one object per thread.
class ImageInfo {
 public:
  using FailureLog = std::function<void(std::string_view message, const std::exception& error)>;

  explicit ImageInfo(FailureLog log = {}) : log_(std::move(log)) {}

  void ReadImageInfo(const std::string& sFileName);

  std::int32_t Width() const noexcept { return header_.Width; }
  std::int32_t Height() const noexcept { return header_.Height; }
  std::uint8_t Depth() const noexcept { return header_.Depth; }
  eImageType ImageType() const noexcept { return header_.ImageType; }

 private:
  void Fail(const std::string& file, const std::exception& error) const;

  FailureLog log_;
  ImageHeader header_;
};

}  // namespace kvo
