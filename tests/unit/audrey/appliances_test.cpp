// The stand-in's simulated appliances: playlists stay inside their folder,
// unknown actions fail, transport wraps around the playlist.

#include "appliances.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::audrey_standin {
namespace {

// Walks one appliance through refused names, loading, transport and saving; the steps build on
// each other, since the track reached by one call is where the next begins.
TEST(AppliancesTest, PlaylistsStayInsideTheirFolder) {
  test::TempFolder folder("appliances");
  test::WriteFile(folder.Path() / "m3u" / "A.m3u", "#EXTM3U\r\na.mp3\r\n\r\nb.mp3\r\n");
  Appliances appliances;
  for (const char* unsafe : {"../A.m3u", "m3u/A.m3u", "..", ""}) {
    EXPECT_THROW(appliances.Load("Den", folder.Path(), unsafe), std::invalid_argument) << unsafe;
    EXPECT_THROW(appliances.Save("Den", folder.Path(), unsafe), std::invalid_argument) << unsafe;
  }
  // An empty folder is refused like a bad name, while a good name without a file is a runtime
  // error.
  EXPECT_THROW(appliances.Load("Den", "", "A.m3u"), std::invalid_argument);
  EXPECT_THROW(appliances.Load("Den", folder.Path() / "m3u", "Missing.m3u"), std::runtime_error);
  EXPECT_EQ(appliances.Load("Den", folder.Path() / "m3u", "A.m3u"),
            "Den: stopped, track 1 of 2 (a.mp3) after loading A.m3u");
  // From track 1 of 2, going back wraps to track 2, and the next step wraps forward to 1.
  EXPECT_EQ(appliances.Transport("Den", "prev"), "Den: stopped, track 2 of 2 (b.mp3)");
  EXPECT_EQ(appliances.Transport("Den", "next"), "Den: stopped, track 1 of 2 (a.mp3)");
  EXPECT_THROW(appliances.Transport("Den", "rewind"), std::invalid_argument);
  EXPECT_EQ(appliances.Transport("Den", "pause"), "Den: stopped, track 1 of 2 (a.mp3)");
  EXPECT_EQ(appliances.Save("Den", folder.Path() / "m3u", "B.m3u"), "Den: 2 entries saved as B.m3u");
  // The blank line is gone and the line ends are plain line feeds.
  EXPECT_EQ(test::ReadFile(folder.Path() / "m3u" / "B.m3u"), "#EXTM3U\na.mp3\nb.mp3\n");
  // An appliance not loaded before answers with an empty playlist instead of failing.
  EXPECT_EQ(appliances.Transport("Kitchen", "play"), "Kitchen: stopped, playlist empty");
}

}  // namespace
}  // namespace kvo::audrey_standin
