/*
 * Turns one request into a captioned JPEG. The source is read whole, its header is checked, and it
 * is then decoded and resampled onto a white true-colour canvas; the caption is drawn on the
 * scaled copy, so the text keeps its size whatever the source's. Encoding happens in memory, and
 * the target is replaced as the last step. A failure to read, decode or encode throws before the
 * target is touched.
 */
#include "cover_scaler.h"

#include <gd.h>
#include <gdfontmb.h>
#include <gdfonts.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/cover_name.h"
#include "common/image_info.h"
#include "common/replaced_file.h"

namespace kvo::scale_image {
namespace {

// Larger pictures are refused before they are decoded.
constexpr long long kMaxSourcePixels = 40'000'000;
// Tested on the file's size before anything is read; it also keeps the byte count well within the
// int that gd's decoders take.
constexpr std::uintmax_t kMaxSourceBytes = 64u * 1024 * 1024;
constexpr int kJpegQuality = 85;

struct ImageDeleter {
  void operator()(gdImagePtr image) const noexcept { gdImageDestroy(image); }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

// gd's in-memory encoder returns memory from gd's own allocator, so it has to go back through
// gdFree rather than delete.
struct GdFree {
  void operator()(void* data) const noexcept { gdFree(data); }
};

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw std::runtime_error("cannot read " + path + ": " + error.message());
  if (size > kMaxSourceBytes) throw std::runtime_error(path + " is larger than 64 MiB");
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !file.is_open()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

Image Decode(std::vector<std::uint8_t>& bytes, const std::string& path) {
  const ImageHeader header = ReadImageHeader(bytes);
  // Multiplied as long long: 50,000 × 50,000 is 2.5 billion, more than a 32-bit int holds. A
  // picture of 8000 × 5000 is exactly at the limit and passes.
  if (static_cast<long long>(header.Width) * header.Height > kMaxSourcePixels) {
    throw std::runtime_error(path + " is too large a picture");
  }
  const int size = static_cast<int>(bytes.size());
  void* data = bytes.data();
  gdImagePtr image = nullptr;
  switch (header.ImageType) {
    // The last argument tells gd to carry on after recoverable JPEG warnings, so a slightly
    // damaged file still gives a picture.
    case eImageType::itJPEG: image = gdImageCreateFromJpegPtrEx(size, data, 1); break;
    case eImageType::itPNG: image = gdImageCreateFromPngPtr(size, data); break;
    case eImageType::itGIF: image = gdImageCreateFromGifPtr(size, data); break;
    case eImageType::itBMP: image = gdImageCreateFromBmpPtr(size, data); break;
    case eImageType::itUNKNOWN: throw std::runtime_error(path + " is no JPEG, PNG, GIF or BMP image");
  }
  if (image == nullptr) throw std::runtime_error(path + " cannot be decoded");
  return Image(image);
}

// The caption's lines: split at "<br>" (any letter case), accents folded,
// other characters outside ASCII shown as "?" (the built-in fonts have no
// more), empty lines dropped.
std::vector<std::string> CaptionLines(const std::string& caption) {
  // "Abba<BR>Gold" is found at 4 in the lower-case copy, which has the same length, so the
  // positions also fit the caption. The pieces are "Abba" and, from 8, "Gold"; then start becomes
  // 16, past the end, and the loop stops.
  std::vector<std::string> lines;
  std::string lower = caption;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t start = 0;
  while (start <= caption.size()) {
    std::size_t end = lower.find("<br>", start);
    if (end == std::string::npos) end = caption.size();
    const std::string folded = FoldCoverAccents(caption.substr(start, end - start));
    std::string line;
    for (std::size_t i = 0; i < folded.size(); ++i) {
      const auto c = static_cast<unsigned char>(folded[i]);
      if (c < 0x80) {
        if (c >= 0x20) line += static_cast<char>(c);
      } else if ((c & 0xC0) != 0x80) {
        line += '?';  // first byte of a character outside ASCII
      }
    }
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    start = end + 4;
  }
  return lines;
}

void DrawCaption(gdImagePtr image, const std::string& caption) {
  const std::vector<std::string> lines = CaptionLines(caption);
  if (lines.empty()) return;
  const int width = gdImageSX(image);
  const int height = gdImageSY(image);
  gdFontPtr font = width >= 200 ? gdFontGetMediumBold() : gdFontGetSmall();
  const int line_height = font->h + 2;
  const int band = static_cast<int>(lines.size()) * line_height + 6;
  // A band that would cover the whole picture is left out, and the picture stays without a
  // caption.
  if (band >= height) return;
  gdImageAlphaBlending(image, 1);
  // gd's alpha runs from 0, opaque, to 127, transparent, so 48 gives a black that hides about 62%
  // of the picture beneath.
  gdImageFilledRectangle(image, 0, height - band, width - 1, height - 1, gdTrueColorAlpha(0, 0, 0, 48));
  const int white = gdTrueColor(255, 255, 255);
  // Four pixels stay free at either side: at width 200 with a font 7 wide, 192 / 7 gives 27
  // characters. A line of 30 is then cut to 24 plus "...".
  const auto max_chars = static_cast<std::size_t>(std::max(1, (width - 8) / font->w));
  int y = height - band + 3;
  for (std::string line : lines) {
    if (line.size() > max_chars) line = line.substr(0, max_chars > 3 ? max_chars - 3 : max_chars) + "...";
    const int x = std::max(4, (width - static_cast<int>(line.size()) * font->w) / 2);
    std::vector<unsigned char> text(line.begin(), line.end());
    text.push_back(0);
    gdImageString(image, font, x, y, text.data(), white);
    y += line_height;
  }
}

void WriteJpegOver(gdImagePtr image, const std::string& target) {
  int size = 0;
  std::unique_ptr<void, GdFree> jpeg(gdImageJpegPtr(image, &size, kJpegQuality));
  if (!jpeg || size <= 0) throw std::runtime_error("cannot encode the JPEG");
  ReplaceFileContents(target, std::string_view(static_cast<const char*>(jpeg.get()), static_cast<std::size_t>(size)));
}

}  // namespace

void ScaleCover(const ScaleRequest& request) {
  std::vector<std::uint8_t> bytes = ReadWhole(request.source);
  Image source = Decode(bytes, request.source);
  const int source_width = gdImageSX(source.get());
  const int source_height = gdImageSY(source.get());
  // The smaller ratio makes both sides fit: 1000 × 500 into 300 × 300 takes 0.3, not 0.6, and
  // gives 300 × 150. A ratio above 1 enlarges a small source.
  const double scale = std::min(static_cast<double>(request.width) / source_width,
                                static_cast<double>(request.height) / source_height);
  // Rounded to the nearest pixel but at least 1: 4000 × 10 into 100 × 100 would otherwise get a
  // height of 0.
  const int width = std::max(1, static_cast<int>(source_width * scale + 0.5));
  const int height = std::max(1, static_cast<int>(source_height * scale + 0.5));

  Image scaled(gdImageCreateTrueColor(width, height));
  if (!scaled) throw std::runtime_error("out of memory for the scaled picture");
  // A transparent source shows on white.
  gdImageFilledRectangle(scaled.get(), 0, 0, width - 1, height - 1, gdTrueColor(255, 255, 255));
  gdImageAlphaBlending(scaled.get(), 1);
  gdImageCopyResampled(scaled.get(), source.get(), 0, 0, 0, 0, width, height, source_width, source_height);
  DrawCaption(scaled.get(), request.caption);
  WriteJpegOver(scaled.get(), request.target);
}

}  // namespace kvo::scale_image
