/*
 * Checks two text cleaners on a shared table of names: one for file names, which keeps spaces, and
 * a stricter one for playlist names, which drops spaces and turns an ampersand into "And".
 */
#include <gtest/gtest.h>

#include "maintenance/names/name_cleaners.h"

namespace kvo::maintenance {
namespace {

TEST(NameCleaners, FileAndPlaylistNames) {
  const struct {
    const char* in;
    const char* file;
    const char* playlist;
  } cases[] = {
      {"Rock & Roll", "Rock & Roll", "RockAndRoll"},
      {"Up/Down", "Up-Down", "Up-Down"},
      {"R&B / Soul", "R&B - Soul", "RAndB-Soul"},
      {"What's Up? [Live]", "What's Up (Live)", "WhatsUp(Live)"},
      {"a|b", "a|b", "ab"},
      {"?*", "", ""},
      {"", "", ""},
      {"\"Q\" {x}<y>@z:1~^%#$`\\+", "\"Q\" xyz1-+", "\"Q\"xyz1-"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoNamingNasties(c.in), c.file) << c.in;
    EXPECT_EQ(NoPlaylistNasties(c.in), c.playlist) << c.in;
    // Cleaning twice must equal cleaning once, so a name that has already been cleaned can pass
    // through again unchanged.
    EXPECT_EQ(NoNamingNasties(NoNamingNasties(c.in)), NoNamingNasties(c.in));
    EXPECT_EQ(NoPlaylistNasties(NoPlaylistNasties(c.in)), NoPlaylistNasties(c.in));
  }
}

}  // namespace
}  // namespace kvo::maintenance
