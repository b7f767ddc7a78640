/*
 * Checks the helpers that clean names, bring folder and web paths into one form, tell network and
 * rooted paths apart, and tally flags. The table tests use EXPECT and print the input, so one
 * wrong row does not hide the others. No test depends on state left by another.
 */
#include "runtime/names/name_helpers.h"

#include <gtest/gtest.h>

#include "common/path_text.h"

namespace kvo::runtime {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

// Both kinds of slash turn into a hyphen and the listed accented letters into their plain ones,
// while the other unwanted characters vanish without leaving a blank.
TEST(NoNasties, RemovesAndReplacesExactlyTheUnwantedCharacters) {
  const TextCase cases[] = {
      {"AC/DC: Back [Live] (1980)", "AC-DC Back Live 1980"},
      {"a\\b", "a-b"},
      {"?><+()[]{}@:", ""},
      {"~^%#$*|`", ""},
      {"Rock & Roll, \"Part\" 2 = it's.", "Rock & Roll, \"Part\" 2 = it's."},
      {"caf\u00E9 \u00E8\u00EA\u00EB \u00E0\u00E2 \u00EE \u00F4 \u00F9\u00FB \u00E7", "cafe eee aa i o uu c"},
      {"\u00C0\u00C2 \u00C8\u00C9\u00CA\u00CB \u00CE \u00D4 \u00D9\u00DB \u00C7", "AA EEEE I O UU C"},
      // Accented letters outside the list pass unchanged.
      {"Espa\u00F1a \u00FCber \u00E1\u00ED\u00F3\u00FA \u00C4\u00D6",
       "Espa\u00F1a \u00FCber \u00E1\u00ED\u00F3\u00FA \u00C4\u00D6"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NoNasties(c.input), c.expected) << c.input;
}

TEST(NoNasties, TurnsAnyValueIntoTextFirst) {
  EXPECT_EQ(NoNasties(Variant(std::int32_t{42})), "42");
  EXPECT_EQ(NoNasties(Variant()), "");
  EXPECT_EQ(NoNasties(Variant(true)), "True");
}

TEST(AddFolderBackslash, AppendsOneSeparatorToANonEmptyPath) {
  const TextCase cases[] = {
      {"/srv/lists", "/srv/lists/"},
      {"/srv/lists/", "/srv/lists/"},
      {"", ""},
      {"lists", "lists/"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddFolderBackslash(c.input), c.expected) << c.input;
}

// A lone separator stays a single slash instead of gaining a second one, and an empty path stays
// empty, so an unset path does not turn into the web root.
TEST(FixPath, GivesAWebPathWithOneSlashAtEachEnd) {
  const TextCase cases[] = {
      {"images", "/images/"},
      {"\\web\\img", "/web/img/"},
      {"kvoMusic\\buttons\\", "/kvoMusic/buttons/"},
      {"/kvoMusic/images/", "/kvoMusic/images/"},
      {"/", "/"},
      {"\\", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FixPath(c.input), c.expected) << c.input;
}

// Two leading separators of either kind mark a network path, which also counts as rooted. One
// leading slash roots a path, but one leading backslash does not.
TEST(PathKinds, NetworkAndRootedPaths) {
  EXPECT_TRUE(IsNetworkPath("//Server/Music"));
  EXPECT_TRUE(IsNetworkPath("\\\\Server\\Music"));
  EXPECT_FALSE(IsNetworkPath("/srv/music"));
  EXPECT_FALSE(IsNetworkPath("Music"));
  EXPECT_TRUE(IsRootedPath("/srv/music"));
  EXPECT_TRUE(IsRootedPath("//Server/Music"));
  EXPECT_TRUE(IsRootedPath("\\\\Server\\Music"));
  EXPECT_FALSE(IsRootedPath("Music"));
  EXPECT_FALSE(IsRootedPath("\\Music"));
  EXPECT_FALSE(IsRootedPath(""));
}

// The tally goes through the first argument, which is changed in place: three of the five flags
// are true, so it ends at 3.
TEST(CountButton, CountsOnlySetFlags) {
  std::int16_t count = 0;
  for (bool flag : {true, false, true, true, false}) CountButton(count, flag);
  EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace kvo::runtime
