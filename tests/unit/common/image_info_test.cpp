/*
 * Checks that image type, size and depth are taken from leading file bytes, using headers built in
 * memory rather than sample pictures. Small builders lay out PNG, GIF, BMP and JPEG bytes; a table
 * passes them straight to ReadImageHeader. The fixture writes such bytes to a temporary folder and
 * reads them through one ImageInfo, whose error callback fills a log the tests inspect. Reusing
 * that object within a test shows whether an earlier result leaks into the next read.
 */
#include "common/image_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Width lands at offset 16 and height at 20, both big-endian, with bit depth at 24 and colour type
// at 25. The seven closing zeros cover the last three IHDR bytes and a CRC that is not computed,
// so these cases rely on a reader that does not verify it.
Bytes Png(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t colour_type) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(width >> shift));
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(height >> shift));
  b.push_back(bit_depth);
  b.push_back(colour_type);
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0});
  return b;
}

// GIF sizes are little-endian, so the low byte goes first. The low three bits of the flags give
// the colour table depth less one: 0xF7 ends in 7, hence 8 bits.
Bytes Gif(std::uint16_t width, std::uint16_t height, std::uint8_t flags) {
  return {'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), flags, 0, 0};
}

// The 54 bytes are a 14-byte file header and a 40-byte info header. Going through uint32_t keeps
// the two's complement bits of a negative height, which marks a top-down picture; the table
// expects -480 to be reported as 480.
Bytes Bmp(std::int32_t width, std::int32_t height, std::uint8_t depth) {
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    b[18 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (8 * i));
    b[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
  }
  b[28] = depth;
  return b;
}

// A segment: marker, length (two bytes, counting themselves), then filler.
void Segment(Bytes& b, std::uint8_t code, std::uint16_t length) {
  b.insert(b.end(), {0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
  // The length counts its own two bytes, so it must be at least 2. The filler 0x11 can never be
  // mistaken for the 0xFF that begins a marker.
  b.insert(b.end(), length - 2u, 0x11);
}

// JPEG stores height before width. The length stays 17 whatever component count is passed, so the
// 9 zeros always complete the 19 bytes of marker and segment.
void Frame(Bytes& b, std::uint8_t code, std::uint16_t width, std::uint16_t height, std::uint8_t components) {
  b.insert(b.end(), {0xFF, code, 0, 17, 8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), components});
  b.insert(b.end(), 9, 0);
}

Bytes Jpeg(std::initializer_list<std::pair<std::uint8_t, std::uint16_t>> segments, std::uint8_t frame_code,
           std::uint8_t components = 3) {
  Bytes b = {0xFF, 0xD8};
  for (const auto& [code, length] : segments) Segment(b, code, length);
  Frame(b, frame_code, 640, 480, components);
  return b;
}

// A JPEG whose frame header starts at `offset`.
Bytes JpegFrameAt(std::size_t offset) {
  Bytes b = {0xFF, 0xD8};
  while (b.size() + 4 + 60000 < offset) Segment(b, 0xE1, 60000);
  // The last segment fills the exact gap, so at least four bytes must remain for its marker and
  // length. For offset 65524, one 60000 segment brings the size to 60004; a length of 5518 then
  // takes 5520 bytes and ends at 65524.
  Segment(b, 0xE2, static_cast<std::uint16_t>(offset - b.size() - 2));
  Frame(b, 0xC0, 640, 480, 3);
  return b;
}

struct HeaderCase {
  const char* name;
  Bytes bytes;
  eImageType type;
  std::int32_t width;
  std::int32_t height;
  int depth;
  bool depth_overflow = false;
};

TEST(ImageInfoTest, HeadersOfEveryKind) {
  // Depth is bits times channels: 8 × 4 gives 32, while 128 × 4 is 512 and 32 JPEG components give
  // 256, both reported as 0 with the overflow flag. Width 70000 keeps its low 16 bits, 4464.
  // Marker 0xC4 sits among the frame codes but is a Huffman table, so it must be skipped. The two
  // offset rows pin the search limit between 65524 and 65530.
  const std::vector<HeaderCase> cases = {
      {"png truecolour alpha", Png(800, 600, 8, 6), eImageType::itPNG, 800, 600, 32},
      {"png greyscale 16", Png(10, 20, 16, 0), eImageType::itPNG, 10, 20, 16},
      {"png truecolour", Png(10, 20, 8, 2), eImageType::itPNG, 10, 20, 24},
      {"png indexed 4 bits", Png(10, 20, 4, 3), eImageType::itPNG, 10, 20, 8},
      {"png greyscale alpha", Png(10, 20, 8, 4), eImageType::itPNG, 10, 20, 16},
      {"png colour type 5", Png(10, 20, 8, 5), eImageType::itUNKNOWN, 0, 0, 0},
      {"png wider than 16 bits", Png(70000, 20, 8, 2), eImageType::itPNG, 70000 & 0xFFFF, 20, 24},
      {"png depth overflow", Png(10, 20, 128, 6), eImageType::itPNG, 10, 20, 0, true},
      {"gif", Gif(320, 200, 0xF7), eImageType::itGIF, 320, 200, 8},
      {"bmp", Bmp(640, 480, 24), eImageType::itBMP, 640, 480, 24},
      {"bmp top-down", Bmp(640, -480, 24), eImageType::itBMP, 640, 480, 24},
      {"jpeg app0 dqt sof0", Jpeg({{0xE0, 16}, {0xDB, 67}}, 0xC0), eImageType::itJPEG, 640, 480, 24},
      {"jpeg greyscale", Jpeg({{0xE0, 16}}, 0xC0, 1), eImageType::itJPEG, 640, 480, 8},
      {"jpeg progressive", Jpeg({{0xE0, 16}}, 0xC2), eImageType::itJPEG, 640, 480, 24},
      {"jpeg huffman table before the frame", Jpeg({{0xC4, 30}, {0xDB, 67}}, 0xC1), eImageType::itJPEG, 640, 480, 24},
      {"jpeg 32 components", Jpeg({}, 0xC0, 32), eImageType::itJPEG, 640, 480, 0, true},
      {"jpeg frame at 65524", JpegFrameAt(65524), eImageType::itJPEG, 640, 480, 24},
      {"jpeg frame at 65530", JpegFrameAt(65530), eImageType::itUNKNOWN, 0, 0, 0},
      {"jpeg without start", Bytes{0xFF, 0xC0, 0, 17, 8, 1, 0, 1, 0, 3}, eImageType::itUNKNOWN, 0, 0, 0},
      {"empty", Bytes{}, eImageType::itUNKNOWN, 0, 0, 0},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, eImageType::itUNKNOWN, 0, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageHeader header = ReadImageHeader(c.bytes);
    EXPECT_EQ(header.ImageType, c.type);
    EXPECT_EQ(header.Width, c.width);
    EXPECT_EQ(header.Height, c.height);
    EXPECT_EQ(header.Depth, c.depth);
    EXPECT_EQ(header.depth_overflow, c.depth_overflow);
  }
}

class ImageInfoFileTest : public ::testing::Test {
 protected:
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const auto path = folder_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the path is handed to a reader.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  test::TempFolder folder_{"image-info"};
  std::vector<std::string> log_;
  // The callback writes to log_, so log_ must stay declared before info_: it is then built first
  // and destroyed last.
  ImageInfo info_{[this](std::string_view message, const std::exception& error) {
    log_.push_back(std::string(message) + ": " + error.what());
  }};
};

TEST_F(ImageInfoFileTest, KindComesFromTheBytesAndEachReadStartsAfresh) {
  info_.ReadImageInfo(WriteFile("cover.jpg", Gif(320, 200, 0xF7)));
  EXPECT_EQ(info_.ImageType(), eImageType::itGIF);
  EXPECT_EQ(info_.Width(), 320);
  EXPECT_EQ(info_.Depth(), 8);

  // An empty file must clear the GIF values left by the previous read, and unrecognised contents
  // are not an error, so nothing is logged.
  info_.ReadImageInfo(WriteFile("empty.png", {}));
  EXPECT_EQ(info_.ImageType(), eImageType::itUNKNOWN);
  EXPECT_EQ(info_.Width(), 0);
  EXPECT_EQ(info_.Height(), 0);
  EXPECT_EQ(info_.Depth(), 0);
  EXPECT_TRUE(log_.empty());
}

TEST_F(ImageInfoFileTest, MissingFileAndDepthOverflowAreLogged) {
  const std::string missing = (folder_ / "none.jpg").string();
  // Loading a good file first gives the failed read a width of 1 to clear.
  info_.ReadImageInfo(WriteFile("a.gif", Gif(1, 2, 0)));
  info_.ReadImageInfo(missing);
  EXPECT_EQ(info_.ImageType(), eImageType::itUNKNOWN);
  EXPECT_EQ(info_.Width(), 0);
  EXPECT_FALSE(std::filesystem::exists(missing));

  // 128 bits × 3 channels is 384, which overflows; only the depth is lost, while type and width
  // remain.
  info_.ReadImageInfo(WriteFile("deep.png", Png(10, 20, 128, 2)));
  EXPECT_EQ(info_.ImageType(), eImageType::itPNG);
  EXPECT_EQ(info_.Width(), 10);
  EXPECT_EQ(info_.Depth(), 0);

  ASSERT_EQ(log_.size(), 2u);
  // rfind with position 0 is a starts-with test, leaving the wording of the error after the file
  // name open.
  EXPECT_EQ(log_[0].rfind("ReadImageInfo file " + missing + ": ", 0), 0u) << log_[0];
  EXPECT_EQ(log_[1].rfind("ReadImageInfo file " + (folder_ / "deep.png").string() + ": ", 0), 0u) << log_[1];
}

}  // namespace
}  // namespace kvo
