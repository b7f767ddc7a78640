/*
 * Builds the demo library's tag trailers and cover pictures in memory and returns them as byte
 * strings, leaving the writing of files to the caller. The trailer is joined from fixed-width
 * fields, while the cover is drawn with gd and encoded as a JPEG. The two paths share no state.
 */
#include "kvohost/demo/demo_music.h"

#include <gd.h>
#include <gdfontl.h>
#include <gdfonts.h>

#include <memory>
#include <stdexcept>

namespace kvo::host::demo {
namespace {

constexpr unsigned char kOtherGenre = 12;

// A text field of the tag: cut or padded with NULs to its width.
std::string Field(std::string text, std::size_t width) {
  text.resize(width, '\0');
  return text;
}

struct ImageDeleter {
  void operator()(gdImage* image) const noexcept { gdImageDestroy(image); }
};

// Needs a fixed-width font, as the width is characters times `w`: 10 characters of 8 pixels take
// 80, so a 300 pixel image starts them at x 110. gd takes a non-const pointer, hence the copy.
void DrawCentred(gdImage* image, gdFontPtr font, int y, const std::string& text, int colour) {
  const int width = static_cast<int>(text.size()) * font->w;
  std::string copy = text;
  gdImageString(image, font, (gdImageSX(image) - width) / 2, y, reinterpret_cast<unsigned char*>(copy.data()), colour);
}

}  // namespace

std::string Id3v1Trailer(const DemoTrack& track) {
  // The widths must add up to 128: 3 + 30 + 30 + 30 + 4 + 28, then three single bytes. The zero
  // byte before the track number is what marks the tag as version 1.1.
  return "TAG" + Field(track.title, 30) + Field(track.artist, 30) + Field(track.album, 30) + Field(track.year, 4) +
         Field("Length='" + std::to_string(track.seconds) + "'", 28) + '\0' + static_cast<char>(track.track) + static_cast<char>(kOtherGenre);
}

std::string CoverJpeg(const std::string& artist, const std::string& album, int size, int red, int green, int blue) {
  std::unique_ptr<gdImage, ImageDeleter> image(gdImageCreateTrueColor(size, size));
  if (!image) throw std::runtime_error("cannot draw a cover");
  gdImageFilledRectangle(image.get(), 0, 0, size - 1, size - 1, gdTrueColor(red, green, blue));
  const int light = gdTrueColor(255, 255, 255);
  const int frame = gdTrueColor(red / 2, green / 2, blue / 2);
  for (int inset = 6; inset < 10; ++inset) gdImageRectangle(image.get(), inset, inset, size - 1 - inset, size - 1 - inset, frame);
  gdImageFilledEllipse(image.get(), size / 2, size / 2 - 10, size / 3, size / 3, frame);
  DrawCentred(image.get(), gdFontGetLarge(), size - 52, album, light);
  DrawCentred(image.get(), gdFontGetSmall(), size - 30, artist, light);
  int length = 0;
  // gd allocates this block, so it is copied and then released with gdFree.
  void* data = gdImageJpegPtr(image.get(), &length, 85);
  if (data == nullptr) throw std::runtime_error("cannot write a cover");
  std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(length));
  gdFree(data);
  return bytes;
}

}  // namespace kvo::host::demo
