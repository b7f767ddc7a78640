// The Winamp player's conversions: volume scale, m:ss, remote decision,
// playlist names, where Winamp writes its playlist.

#include <gtest/gtest.h>

#include "players/playlist_names.h"
#include "players/winamp/winamp_format.h"

namespace kvo::winamp {
namespace {

TEST(WinampFormat, VolumeInPercentRoundsHalvesToEven) {
  const struct {
    std::int64_t winamp;
    std::int32_t percent;
  } cases[] = {{255, 100}, {128, 50}, {32, 12}, {96, 38}, {0, 0}, {200, 78}, {1, 0}, {2, 1}};
  for (const auto& c : cases) EXPECT_EQ(VolumePercent(c.winamp), c.percent) << c.winamp;
}

TEST(WinampFormat, LengthAsMinutesAndTwoDigitSeconds) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{245, "4:05"}, {61, "1:01"}, {0, "0:00"}, {59, "0:59"}, {600, "10:00"}, {-1, "0:00"},
               // A length beyond 16 bits is still a length.
               {40000, "666:40"}};
  for (const auto& c : cases) EXPECT_EQ(LengthText(c.seconds), c.text) << c.seconds;
}

// Only a path that begins with two separators names a computer.
TEST(WinampFormat, ClassNameAndArgumentVector) {
  EXPECT_EQ(WinampClassName(4), "kvoMusic4");
  EXPECT_EQ(WinampArguments(4), std::vector<std::string>{"/CLASS=kvoMusic4"});
  EXPECT_EQ(WinampArguments(6, "/m3u/My \"Party\".m3u"),
            (std::vector<std::string>{"/CLASS=kvoMusic6", "/m3u/My \"Party\".m3u"}));
}

TEST(WinampFormat, WinampWritesItsPlaylistBesideItsProgram) {
  EXPECT_EQ(WinampPlaylistFile("/opt/Winamp/WINAMP.EXE"), "/opt/Winamp/winamp.m3u");
  EXPECT_EQ(WinampPlaylistFile("/opt/winamp/winamp.exe"), "/opt/winamp/winamp.m3u");
  // A program of another name never stands for its own playlist.
  EXPECT_EQ(WinampPlaylistFile("/usr/bin/winamp-standin"), "/usr/bin/winamp.m3u");
}

TEST(WinampFormat, PlaylistNamesThatWouldLeaveTheFolderAreRefused) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {{"Party.m3u", true}, {"Rock & Roll (Live).m3u", true}, {"Élan.m3u", true}, {"../etc.m3u", false}, {"a/b.m3u", false}, {"a\\b.m3u", false}, {"..", false}, {"x\n.m3u", false}, {"x\x7f", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsSafePlaylistName(c.name), c.safe) << c.name;
  EXPECT_EQ(PrintableName("x\ny"), "x?y");
}

}  // namespace
}  // namespace kvo::winamp
