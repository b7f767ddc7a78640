/*
 * Checks how texts are read as numbers, how button sizes are worked out from the screen column
 * widths, and what the screen settings hold after a reading. The size tests fill a bare
 * ScreenLayout by hand, while the fixture tests write host settings and read them into the shared
 * state. The column widths must be in place before the button attributes are built, since there is
 * one attribute for each width.
 */
#include "runtime/settings/screen_layout.h"

#include "common/vb.h"
#include "common/vb_error.h"
#include "settings_fixture.h"

namespace kvo::runtime {
namespace {

std::string Attr(const std::string& w) { return " width='" + w + "' height='" + w + "' "; }

// The whole text must be a number here: "3abc" gives 0, where Val below would stop at the letters
// and give 3.
TEST(ValOrZero, NumbersAndOtherTexts) {
  EXPECT_EQ(ValOrZero("3"), 3);
  EXPECT_EQ(ValOrZero("2.5"), 2.5);
  EXPECT_EQ(ValOrZero(""), 0);
  EXPECT_EQ(ValOrZero("abc"), 0);
  EXPECT_EQ(ValOrZero("3abc"), 0);
}

// Reading stops at the first character that cannot continue the number. In "7e" the exponent has
// no digits, so it is left off and the value is 7.
TEST(Val, ReadsTheNumberTheTextBeginsWith) {
  const std::pair<std::string, double> cases[] = {
      {"3", 3},
      {" 12px", 12},
      {"-2.5x", -2.5},
      {"1e3", 1000},
      {"7e", 7},
      {"abc", 0},
      {"", 0},
      {".5", 0.5},
      {"+4", 4},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Val(text), value) << text;
}

// The expected sizes fit the column width divided by the button count, less 7, with the fraction
// dropped and 60 as the upper limit. For 12 buttons, 625 / 12 is 52.08, giving 45, and 1020 / 12
// is 85, which is cut to 60.
TEST(ButtonSizeAttr, ShrinksWithTenOrMoreButtonsElseSixty) {
  ScreenLayout layout;
  layout.gColScreen = {"625", "720", "800", "1020"};
  BuildButtonSizeAttr(layout, 12);
  EXPECT_EQ(layout.gButtonSizeAttr, (std::vector<std::string>{Attr("45"), Attr("53"), Attr("59"), Attr("60")}));
  BuildButtonSizeAttr(layout, 10);
  EXPECT_EQ(layout.gButtonSizeAttr, (std::vector<std::string>{Attr("55"), Attr("60"), Attr("60"), Attr("60")}));
  BuildButtonSizeAttr(layout, 9);
  EXPECT_EQ(layout.gButtonSizeAttr, std::vector<std::string>(4, Attr("60")));
}

// With nine buttons the widths are not read as numbers, so "wide" does no harm and still gets its
// entry of 60.
TEST(ButtonSizeAttr, AColumnWidthThatIsNoNumberFailsOnlyWhenScaling) {
  ScreenLayout layout;
  layout.gColScreen = {"625", "wide"};
  EXPECT_THROW(BuildButtonSizeAttr(layout, 10), VbError);
  EXPECT_NO_THROW(BuildButtonSizeAttr(layout, 9));
  EXPECT_EQ(layout.gButtonSizeAttr, std::vector<std::string>(2, Attr("60")));
}

class ScreenSettingsTest : public SettingsFixture {};

TEST_F(ScreenSettingsTest, DefaultListsHaveFourSizes) {
  GetScreenSettings(State());
  const RuntimeState& s = State();
  EXPECT_EQ(s.settings.gScreenSize, (std::vector<std::string>{"640x480", "800x600", "1024x768", "1280x1024"}));
  EXPECT_EQ(s.settings.gRowLinks, (std::vector<std::string>{"90", "110", "130", "130"}));
  EXPECT_EQ(s.settings.gRowPlaylist, (std::vector<std::string>{"45", "45", "45", "55"}));
  EXPECT_EQ(s.settings.gRowPlayitem, (std::vector<std::string>{"45", "45", "45", "55"}));
  EXPECT_EQ(s.settings.gRowCover, (std::vector<std::string>{"211", "251", "291", "401"}));
  EXPECT_EQ(s.settings.gRowButton, (std::vector<std::string>{"88", "105", "105", "105"}));
  EXPECT_EQ(s.settings.gColScreen, (std::vector<std::string>{"625", "720", "800", "1020"}));
  EXPECT_EQ(s.settings.gFontSize, (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(s.settings.gButtonSizeAttr.size(), 4u);
}

struct ClientMapCase {
  const char* name;
  std::string addresses;
  std::string sizes;
  std::map<std::string, double> expected;
};

// The lists are paired by position, and their lengths are compared before empty addresses are
// skipped: in "a,,b" with "1,2,3" the address b keeps the third size, 3.
TEST_F(ScreenSettingsTest, ClientMapFromTheTwoQuotedLists) {
  const ClientMapCase cases[] = {
      {"quoted", "\"10.0.0.5,10.0.0.6\"", "\"1,3\"", {{"10.0.0.5", 1}, {"10.0.0.6", 3}}},
      {"unquoted", "10.0.0.5,10.0.0.6", "1,3", {{"10.0.0.5", 1}, {"10.0.0.6", 3}}},
      {"lengths differ", "a,b,c", "1,2", {}},
      {"no sizes", "a,b", "", {}},
      {"no addresses", "", "1", {}},
      {"first size of a repeated address", "a,b,a", "1,2,3", {{"a", 1}, {"b", 2}}},
      {"empty address skipped", "a,,b", "1,2,3", {{"a", 1}, {"b", 3}}},
      {"size by Val", "a", "2x", {{"a", 2}}},
  };
  for (const auto& c : cases) {
    SetSetting("ClientSizeIP", c.addresses);
    SetSetting("ClientSize", c.sizes);
    // The leftover entry shows that a reading replaces the map, even when the lists do not match
    // and the result is empty.
    State().settings.gClientScreens = {{"stale", 9}};
    ReadClientScreens(State());
    EXPECT_EQ(State().settings.gClientScreens, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kvo::runtime
