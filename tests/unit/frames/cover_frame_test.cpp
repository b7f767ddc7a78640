/*
 * Tests how cover file names are cleaned, how a splash image is picked, which address and size the
 * cover frame uses, and how a cover is scaled to a JPEG. Web paths are mapped by Html to real
 * files below home_, where the tests write small images, because folders and picture sizes are
 * read from disk. The tests set fields of r_ and state_ and call the functions directly; Page does
 * this for the whole frame. The scaled picture may appear after ResizeCover has returned, so that
 * test polls for it.
 */
#include "frames/cover_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "../web/web_fixture.h"
#include "common/image_info.h"
#include "runtime/covers/cover_images.h"
#include "support/eventually.h"

namespace kvo::frames {
namespace {

namespace fs = std::filesystem;

// A GIF header of the given logical screen: enough for the header reader.
void WriteGifHeader(const fs::path& path, int width, int height) {
  // An ofstream doesn't create folders, so a missing parent would silently leave no file.
  fs::create_directories(path.parent_path());
  // GIF stores both sizes low byte first: a width of 400 is 0x0190 and is written as 0x90, 0x01.
  // The casts are needed because braces reject narrowing an int to char.
  const char bytes[] = {'G', 'I', 'F', '8', '9', 'a', static_cast<char>(width & 0xFF), static_cast<char>(width >> 8),
                        static_cast<char>(height & 0xFF), static_cast<char>(height >> 8), 0};
  // The array holds zero bytes, so it is written by length and not as a string. The temporary
  // stream closes at the end of the statement, so the file is complete before anything reads it.
  std::ofstream(path, std::ios::binary).write(bytes, sizeof bytes);
}

class CoverFrameTest : public web::WebFixture {
 protected:
  CoverFrameTest() {
    state_.settings.coverPath = "/kvoMusic/albumcovers/";
    state_.settings.gSplPath = "/kvoMusic/splash/";
    state_.settings.gRowCover = {"211", "251", "291", "401"};
    state_.settings.gPixelWidth = 480;
    // A time that lets GetCover show the cover; the tests switch to "00:15" to get a splash
    // instead.
    r_.gTrackTime = "03:10";
  }

  // The leading slash is dropped because appending an absolute path to an fs::path replaces the
  // left side, and home_ would be lost.
  fs::path Html(const std::string& web_path) const { return home_ / "html" / web_path.substr(1); }

  std::string Page() {
    // A test calls Page several times on the same r_; emptying the buffer keeps text of an earlier
    // page out of the result.
    r_.gPageBuffer.Reset();
    CorvaneR1C1B(state_, r_);
    return r_.gPageBuffer.Value();
  }
};

TEST_F(CoverFrameTest, CleanUpCoverNamesTheFile) {
  // Empty or blank text falls back to notfnd.jpg. The accents of é and ë are dropped while ü
  // stays, and the backslash in the a\b case comes out as a dash.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The rules remove the colon and the blanks, and turn only the slash into "-".
      {"Abbey Road: Remastered/2009.jpg", "AbbeyRoadRemastered-2009.jpg"},
      {"   ", "notfnd.jpg"},
      {"", "notfnd.jpg"},
      {"Café Noël.jpg", "CafeNoel.jpg"},
      {"Müller.jpg", "Müller.jpg"},
      {"a\\b\"c?<>+[]{}~@^%#$*|`.jpg", "a-bc.jpg"},
      {"Rock & Roll (Live), 'Best'_1.gif", "Rock&Roll(Live),'Best'_1.gif"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(runtime::CleanUpCover(state_, text), name) << text;
}

TEST_F(CoverFrameTest, RandomSplashPicksOneFileOfTheFolder) {
  // The folder doesn't exist yet, which gives an empty string and a log entry.
  EXPECT_EQ(runtime::GetRandomSplash(state_, [] { return 0.0; }), "");
  EXPECT_TRUE(LoggedStarting("kvoMusic", "GetRandomSplash")) << ::testing::PrintToString(LogLines());

  fs::create_directories(Html(state_.settings.gSplPath) / "subfolder");
  // The folder now holds nothing but a subfolder, and a directory is not a valid pick.
  EXPECT_EQ(runtime::GetRandomSplash(state_, [] { return 0.5; }), "");
  for (const char* name : {"one.jpg", "two.png", "three.gif"}) WriteGifHeader(Html(state_.settings.gSplPath) / name, 1, 1);
  std::set<std::string> seen;
  // Times three files these are 0, 1.02, 2.01 and just under 3, so each third of the range is
  // covered and the top value must still name an existing file. Directory order is unspecified, so
  // the test counts distinct names instead of expecting particular ones.
  for (const double r : {0.0, 0.34, 0.67, 0.999999}) {
    const std::string splash = runtime::GetRandomSplash(state_, [r] { return r; });
    ASSERT_EQ(splash.rfind("/kvoMusic/splash/", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(Html(splash))) << splash;
    seen.insert(splash);
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(fs::is_regular_file(Html(runtime::GetRandomSplash(state_))));
}

TEST_F(CoverFrameTest, GetCoverShowsASplashWithoutTrackOrCover) {
  // With a single file in the folder the random pick is predictable.
  WriteGifHeader(Html("/kvoMusic/splash/only.gif"), 10, 10);
  r_.gCover = "Abbey Road.jpg";
  // No such cover was written to disk: the address is built from the cleaned name without the file
  // having to exist.
  EXPECT_EQ(GetCover(state_, r_), "/kvoMusic/albumcovers/AbbeyRoad.jpg");
  r_.gTrackTime = "00:15";
  EXPECT_EQ(GetCover(state_, r_), "/kvoMusic/splash/only.gif");
  r_.gTrackTime = "03:10";
  // Cleaning removes the colon and the blanks, so no name is left and the splash is used.
  r_.gCover = " : ";
  EXPECT_EQ(GetCover(state_, r_), "/kvoMusic/splash/only.gif");
}

TEST_F(CoverFrameTest, PageSizesTheCoverForTheClientsRow) {
  state_.settings.gStyle.acb = "3";
  state_.settings.gCoverAlt = "Cover";
  WriteGifHeader(Html("/kvoMusic/albumcovers/wide.gif"), 400, 300);
  WriteGifHeader(Html("/kvoMusic/albumcovers/square.gif"), 300, 300);
  struct Case {
    const char* cover;
    std::int16_t screen;
    const char* attribute;
  };
  // The size is the screen's gRowCover entry less 11: 251 gives 240, 211 gives 200 and 401 gives
  // 390. The picture that is wider than tall is limited by width, the square one by height, and so
  // is tall.gif, which was never written and has no readable size.
  for (const Case& c : {Case{"wide.gif", 1, "Width='240'"}, Case{"square.gif", 0, "Height='200'"},
                        Case{"tall.gif", 3, "Height='390'"}}) {
    SCOPED_TRACE(c.cover);
    r_.gCover = c.cover;
    r_.gScreenIndex = c.screen;
    const std::string page = Page();
    EXPECT_NE(page.find("<img src=\"/kvoMusic/albumcovers/" + std::string(c.cover) +
                        "\" border=\"3\" name=\"cover\" " + c.attribute + " Alt='Cover'></a></center>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<input type='hidden' name='Frame' value ='R1C1B'><input type='hidden' name='ClientAction' "
                        "value='cover'></form></BODY></HTML>"),
              std::string::npos);
  }
  // The missing cover was logged by the header reader.
  EXPECT_TRUE(LoggedStarting("kvoMusic", "ReadImageInfo file " + Html("/kvoMusic/albumcovers/tall.gif").string()));

  // No splash image at all: an empty address and "Height".
  r_.gTrackTime = "00:15";
  r_.gScreenIndex = 0;
  EXPECT_NE(Page().find("<img src=\"\" border=\"3\" name=\"cover\" Height='200'"), std::string::npos);

  // A click with scripting off writes the page too (into the hidden frame).
  r_.gClientAction = "cover";
  EXPECT_NE(Page().find("name=\"cover\""), std::string::npos);
  // gClientAction is still "cover" from the step above; with scripting on, the same click yields
  // an empty page.
  state_.settings.gScriptEnable = true;
  EXPECT_EQ(Page(), "");
}

TEST_F(CoverFrameTest, ResizeCoverRunsScaleImageOnAnExistingFile) {
  // Links the built program into the home folder, where ResizeCover is expected to find it.
  fs::create_symlink(fs::path(KVO_BIN_DIR) / "ScaleImage", home_ / "ScaleImage");
  fs::create_directories(home_ / "html" / "kvoMusic");
  const fs::path target = home_ / "html" / "kvoMusic" / "kvoMusic.jpg";

  runtime::ResizeCover(state_, (home_ / "missing.gif").string(), "Artist - Title");
  WriteGifHeader(home_ / "semi;colon" / "a.gif", 10, 10);
  runtime::ResizeCover(state_, (home_ / "semi;colon" / "a.gif").string(), "Artist - Title");
  EXPECT_TRUE(LoggedStarting("kvoMusic", "ResizeCover")) << ::testing::PrintToString(LogLines());

  // A real picture: a 1 × 1 GIF made of the smallest valid stream.
  const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                               ',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
  std::ofstream(home_ / "cover.gif", std::ios::binary).write(reinterpret_cast<const char*>(gif), sizeof gif);
  runtime::ResizeCover(state_, (home_ / "cover.gif").string(), "Artist<br>Title");
  ImageInfo info;
  // Existence alone isn't enough, since the file may still be half written, so the wait ends only
  // once the header reads as a JPEG.
  test::Eventually(
      [&] {
        if (fs::exists(target)) info.ReadImageInfo(target.string());
        return info.ImageType() == eImageType::itJPEG;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(50));
  // The outcome of the wait isn't used, so a timeout shows up as a failure here.
  EXPECT_EQ(info.ImageType(), eImageType::itJPEG);
  // The width is the gPixelWidth of 480 set in the constructor, and the height is half of it.
  EXPECT_EQ(info.Width(), 480);
  EXPECT_EQ(info.Height(), 240);
}

}  // namespace
}  // namespace kvo::frames
