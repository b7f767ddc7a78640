// ScaleImage as the plug-in starts it: one argument of five fields.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/image_info.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

// Runs the ScaleImage program as a child process on bitmaps the test writes itself, and judges it
// by its exit status, its output and what lies at the target path afterwards. One case checks the
// fitted sizes and that an existing target is replaced; the other checks that refused arguments
// leave the target's bytes alone. Each case has a temporary folder of its own.
const std::filesystem::path kScaleImage = std::filesystem::path(KVO_BIN_DIR) / "ScaleImage";

// An uncompressed 24-bit bitmap, bottom-up, of a colour gradient.
void WriteBmp(const std::filesystem::path& path, int width, int height) {
  // BMP rows are padded to a multiple of four bytes: a width of 150 needs 450 bytes and takes 452,
  // while 400 needs 1200 and takes just that.
  const int row = (width * 3 + 3) / 4 * 4;
  // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies the
  // row padding and the compression field, where 0 means uncompressed.
  std::vector<std::uint8_t> b(54 + static_cast<std::size_t>(row) * height, 0);
  // Writes the low byte first, as BMP fields are little-endian.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = 54 + static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x) * 3;
      // Pixels are stored blue, green, red.
      b[at] = static_cast<std::uint8_t>(x * 255 / width);
      b[at + 1] = static_cast<std::uint8_t>(y * 255 / height);
      b[at + 2] = 128;
    }
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(ScaleImageTest, WritesTheFittedJpegOverTheTarget) {
  test::TempFolder folder("scale-image");
  WriteBmp(folder / "landscape.bmp", 400, 300);
  WriteBmp(folder / "portrait.bmp", 150, 600);
  const auto target = folder / "kvoMusic.jpg";
  folder.Write("kvoMusic.jpg", "old contents");

  struct Case {
    const char* source;
    int width;
    int height;
  };
  // The smaller ratio decides, enlarging as well as shrinking: 400x300 grows by 480/400 to
  // 480x360, and 150x600 shrinks by 480/600 to 120x480.
  for (const Case& c : {Case{"landscape.bmp", 480, 360}, Case{"portrait.bmp", 120, 480}}) {
    SCOPED_TRACE(c.source);
    // The caption holds a semicolon of its own, so only the first four may separate fields.
    const auto result = test::RunProgram(
        kScaleImage, {(folder / c.source).string() + ";" + target.string() + ";480;480;Artist; Name<br>Café Title"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ImageInfo info;
    info.ReadImageInfo(target.string());
    EXPECT_EQ(info.ImageType(), eImageType::itJPEG);
    EXPECT_EQ(info.Width(), c.width);
    EXPECT_EQ(info.Height(), c.height);
  }
  // Nothing is left beside the target.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
  // The two bitmaps and the target.
  EXPECT_EQ(names.size(), 3u);
}

TEST(ScaleImageTest, BadInputGivesOneLineAndLeavesTheTarget) {
  test::TempFolder folder("scale-image");
  const auto target = folder.Write("kvoMusic.jpg", "old contents");
  folder.Write("notes.jpg", "not a picture");
  WriteBmp(folder / "a.bmp", 10, 10);
  // In order: a missing source, a source that is no picture, four fields instead of five, a zero
  // width, a width with a trailing letter, and a target in a folder that does not exist.
  const std::vector<std::string> arguments = {
      (folder / "missing.jpg").string() + ";" + target.string() + ";480;480;caption",
      (folder / "notes.jpg").string() + ";" + target.string() + ";480;480;caption",
      (folder / "a.bmp").string() + ";" + target.string() + ";480;caption",
      (folder / "a.bmp").string() + ";" + target.string() + ";0;480;caption",
      (folder / "a.bmp").string() + ";" + target.string() + ";48x;480;caption",
      (folder / "a.bmp").string() + ";" + (folder / "no-folder" / "x.jpg").string() + ";48;48;",
  };
  for (const std::string& argument : arguments) {
    SCOPED_TRACE(argument);
    const auto result = test::RunProgram(kScaleImage, {argument});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("ScaleImage: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  std::ifstream file(target);
  // Read after all the failing runs, so a write by any of them would show.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "old contents");

  const auto help = test::RunProgram(kScaleImage, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("source;target;width;height;caption"), std::string::npos);
  EXPECT_EQ(test::RunProgram(kScaleImage, {}).status, 1);
}

}  // namespace
}  // namespace kvo
