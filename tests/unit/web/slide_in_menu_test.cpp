/*
 * Builds the slide-in menu from a small menu database and a template file, and compares the script
 * text that comes out. The constructor prepares both; each test then picks a user in r_.gWebUser
 * and calls ssmItems directly, without ProcessASP. The last test covers FileContents, which reads
 * a text file and reports unusable ones by a marker text.
 */
#include <gtest/gtest.h>

#include "platform/db/database.h"
#include "support/files.h"
#include "web/slide_in_menu.h"
#include "web_fixture.h"

namespace kvo::web {
namespace {

// Expected when the user has no row in MenuPOPPref. The order matters, as the whole text is
// compared; with a row, the link settings come out in a different order.
constexpr const char* kDefaultPrefs =
    "YOffset=100;XOffset=0;staticYOffset=30;slideSpeed=0;waitTime=1500;menuIsStatic=\"yes\";menuWidth=150;"
    "menuCols=2;barLink=\"https://forums.homeseer.com/\";barWidth=20;barText=\"HomeSeer Forums\";"
    "linkTarget=\"_top\";linkBGColor=\"white\";linkOverBGColor=\"#FFFF99\";";

class SlideInMenuTest : public WebFixture {
 protected:
  // Anna has a header, an active entry and an inactive one; Bob has a single active entry. The
  // texts 'ignored' and '/ignored' must not show up in a menu: a normal entry takes its text and
  // address from Menus by MenuID, and a header has no address.
  SlideInMenuTest() {
    auto database = db::Database::Open(home_ / "Data" / "menus.db", db::OpenMode::kCreate);
    database.ExecuteScript(
        "CREATE TABLE MenuUsers (UserID TEXT, SecID TEXT, LastSessTime TEXT);"
        "CREATE TABLE Menus (MenuID INTEGER, MenuItem TEXT, MenuURL TEXT);"
        "CREATE TABLE MenuPOP (MenuID INTEGER, MenuText TEXT, MenuURL TEXT, IsHeader INTEGER, IsActive INTEGER,"
        " UserID TEXT, SortOrder INTEGER);"
        "CREATE TABLE MenuPOPPref (UserID TEXT, yoffset INTEGER, xoffset INTEGER, staticyoffset INTEGER,"
        " slidespeed INTEGER, waittime INTEGER, menuIsStatic INTEGER, menuwidth INTEGER, barlink TEXT, bartext TEXT,"
        " barwidth INTEGER, mouseovercolor TEXT, mouseoutcolor TEXT, targetwindow TEXT);"
        "INSERT INTO MenuUsers VALUES ('anna', '10.0.0.5', NULL);"
        "INSERT INTO MenuUsers VALUES ('bob', '10.0.0.6', NULL);"
        "INSERT INTO Menus VALUES (7, 'Kitchen', '/kitchen');"
        "INSERT INTO Menus VALUES (8, 'Garage <b>', '/garage?a=1&b=2');"
        "INSERT INTO MenuPOP VALUES (1, 'Rooms', '/ignored', 1, 1, 'anna', 1);"
        "INSERT INTO MenuPOP VALUES (7, 'ignored', '/ignored', 0, 1, 'anna', 2);"
        "INSERT INTO MenuPOP VALUES (8, 'x', '/x', 0, 0, 'anna', 3);"
        "INSERT INTO MenuPOP VALUES (8, 'x', '/x', 0, 1, 'bob', 1);");
    // The two markers are replaced by the preferences and the entries; the line break between them
    // stays in the result.
    test::WriteFile(home_ / "html" / "includes" / "ssmitems.txt",
                    "<script>(******REPLACE_SSMPREFS******)\n(******REPLACE_SSMITEMS******)</script>");
    r_.gWebDbPath = "Data/menus.db";
  }

  // Sets gRequest by hand, because ProcessASP, which otherwise holds the request during a call, is
  // not involved here.
  std::string Menu(const std::string& address) {
    request_.variables["REMOTE_ADDR"] = address;
    r_.gRequest = &request_;
    return ssmItems(state_, r_);
  }
};

// The indexes count the entries written, so the inactive line takes no number.
TEST_F(SlideInMenuTest, EntriesOfTheActiveLinesWithTheDefaultPreferences) {
  r_.gWebUser = "anna";
  EXPECT_EQ(Menu("10.0.0.5"), std::string("<script>") + kDefaultPrefs +
                                  "\nssmItems[0]=[\"Rooms\",\"\",\"\"];ssmItems[1]=[\"Kitchen\",\"/kitchen\",\"\"];"
                                  "</script>");
}

TEST_F(SlideInMenuTest, MenuTextsAreEscapedForThePage) {
  r_.gWebUser = "bob";
  EXPECT_NE(Menu("10.0.0.6").find("ssmItems[0]=[\"Garage &lt;b&gt;\",\"/garage?a=1&amp;b=2\",\"\"];"),
            std::string::npos);
}

TEST_F(SlideInMenuTest, PreferencesFromTheUsersRow) {
  {
    auto database = db::Database::Open(home_ / "Data" / "menus.db");
    // The first of the two rows wins. NULL gives the default, as for barLink and linkTarget. A
    // blank is kept as barText but gives the default for the mouse-over colour. menuCols has no
    // column and stays 2.
    database.ExecuteScript(
        "INSERT INTO MenuPOPPref VALUES ('anna', 5, 6, 7, 8, 9, 0, 200, NULL, ' ', 30, ' ', 'blue', NULL);"
        "INSERT INTO MenuPOPPref VALUES ('anna', 1, 1, 1, 1, 1, 1, 1, 'x', 'y', 1, 'a', 'b', 'c');");
  }
  r_.gWebUser = "anna";
  const std::string menu = Menu("10.0.0.5");
  EXPECT_NE(menu.find("YOffset=5;XOffset=6;staticYOffset=7;slideSpeed=8;waitTime=9;menuIsStatic=\"no\";"
                      "menuWidth=200;menuCols=2;barLink=\"https://forums.homeseer.com/\";barWidth=30;barText=\" \";"
                      "linkOverBGColor=\"#FFFF99\";linkBGColor=\"blue\";linkTarget=\"_top\";"),
            std::string::npos)
      << menu;
}

// Without entries the template is not used at all, and the result is one blank instead of an empty
// string.
TEST_F(SlideInMenuTest, NoLinesGiveASingleBlank) {
  r_.gWebUser = "nobody";
  EXPECT_EQ(Menu("10.0.0.77"), " ");
  r_.gWebDbPath = "NA";
  EXPECT_EQ(Menu("10.0.0.5"), " ");
}

// A file of blanks counts as missing, but one of line breaks is returned unchanged.
TEST_F(SlideInMenuTest, FileContentsMarksMissingEmptyAndBlankFiles) {
  const auto folder = home_ / "html";
  test::WriteFile(folder / "empty.htm", "");
  test::WriteFile(folder / "blank.htm", "    ");
  test::WriteFile(folder / "breaks.htm", "\r\n\r\n");
  // The byte E9 is é in the Windows encoding and comes back as the two UTF-8 bytes C3 A9. The
  // space after it also ends the hex escape in the literal.
  test::WriteFile(folder / "text.htm", "Caf\xe9 <b>");
  EXPECT_EQ(FileContents(state_, (folder / "missing.htm").string()), "No File");
  EXPECT_EQ(FileContents(state_, (folder / "empty.htm").string()), "No File");
  EXPECT_EQ(FileContents(state_, (folder / "blank.htm").string()), "No File");
  EXPECT_EQ(FileContents(state_, (folder / "breaks.htm").string()), "\r\n\r\n");
  EXPECT_EQ(FileContents(state_, (folder / "text.htm").string()), "Caf\xc3\xa9 <b>");
}

}  // namespace
}  // namespace kvo::web
