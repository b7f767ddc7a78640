// The AlbumPicker mode on a small library: the text rules, golden pages in
// both styles, the paging of the cover grid, and the failures that end it.

#include "maintenance/picker/album_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/cover_name.h"
#include "library_rig.h"
#include "maintenance/picker/picker_text.h"

namespace kvo::maintenance {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using testing::LibraryRig;

const std::string kCrLf = "\r\n";

// Ends every line with CR LF, the last one included. On album pages the footer's own leading line
// break therefore follows directly and leaves a blank line in the expected text.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + kCrLf;
  return text;
}

// Writes out the expected top of a page independently of PickerPageHeader. The title goes in as
// given, so callers pass it with quotes already doubled. No line break closes the text: the first
// body line of a page continues on the same line.
std::string Header(const std::string& title) {
  return "<!--#include virtual=\"/includes/style.asp\"-->\r\n<!--#include virtual=\"/includes/header.asp\"-->\r\n"
         "<%\r\nIf Request.ServerVariables(\"AUTH_USER\") = \"guest\" Then Response.Redirect(\"/unauthorized.asp\")\r\n"
         "Response.Write CustomHeader(\"" +
         title + "\")\r\n%>\r\n<br><br>";
}
// Starts with a line break because the navigation block of the listing pages ends without one.
const std::string kFooter = "\r\n<%Response.Write CustomFooter()%>";

TEST(PickerText, CleanersAndBareNames) {
  struct Case {
    std::string in, cover, name_part;
  };
  // Both cleaners turn slashes and backslashes into dashes and strip the listed accents, while the
  // n with a tilde stays. They differ on blanks and dots: "Dr. Nova" becomes "Dr.Nova" as a cover,
  // where the dot must survive for the file extension, and "Dr-Nova" as a part of a page name.
  // Only the page name loses tabs and line breaks.
  const std::vector<Case> cases = {
      {"Best: Of/Live?.jpg", "BestOf-Live.jpg", "Best-Of-Livejpg"},
      {"Café Nova.jpg", "CafeNova.jpg", "Cafe-Novajpg"},
      {"Up/Down: Night Tide", "Up-DownNightTide", "Up-Down-Night-Tide"},
      {"Dr. Nova", "Dr.Nova", "Dr-Nova"},
      {"Café Nova", "CafeNova", "Cafe-Nova"},
      {"\"A\" <b>+[c]{d}~^%#$*|@`e\\f", "Abcde-f", "A-bcde-f"},
      {"ÀÂÈÉÊËÎÔÙÛÇ àâèéêëîôùûç ñ", "AAEEEEIOUUCaaeeeeiouucñ", "AAEEEEIOUUC-aaeeeeiouuc-ñ"},
      {"Tab\tand\nline", "Tab\tand\nline", "Tabandline"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PickerCoverName(c.in), c.cover) << c.in;
    EXPECT_EQ(PickerNamePart(c.in), c.name_part) << c.in;
  }
  // Both separators count, since stored image paths may come from Windows or from a Unix host.
  EXPECT_EQ(GetBareFileName("D:\\Music\\Artist\\Album\\folder.jpg"), "folder.jpg");
  EXPECT_EQ(GetBareFileName("/srv/music/Nova/Blue/folder.jpg"), "folder.jpg");
  EXPECT_EQ(GetBareFileName("folder.jpg"), "folder.jpg");
  EXPECT_EQ(TwoDigitSeconds(5), "05");
  EXPECT_EQ(TwoDigitSeconds(42), "42");
  EXPECT_EQ(TwoDigitSeconds(0), "00");
  // A missing or negative number of seconds is shown as "00", so a page never prints a time such
  // as 3:-1.
  EXPECT_EQ(TwoDigitSeconds(std::nullopt), "00");
  EXPECT_EQ(TwoDigitSeconds(-1), "00");
}

TEST(PickerText, PageFrameKeepsTheTitleAText) {
  EXPECT_EQ(PickerPageHeader("Album Picker Page 1"), Header("Album Picker Page 1"));
  // Inside the quoted ASP string a quote is written twice; a single one would end the string
  // early.
  EXPECT_EQ(PickerPageHeader("Say \"Hi\""), Header("Say \"\"Hi\"\""));
  // A line break or "%>" would end the text or the block and become code.
  EXPECT_EQ(PickerPageHeader("a\r\nb%>Response.Write x\t"), Header("a  b% >Response.Write x "));
  EXPECT_EQ(PickerPageFooter(), kFooter);
}

// A host folder with a library database, its web folders and a cover folder.
class PickerSite {
 public:
  // The web folder and the cover target must exist before a build. One failure case below removes
  // them again to make the build stop.
  PickerSite() { fs::create_directories(rig_.folder.Path() / "html" / "kvoMusic" / "albumcovers"); }

  // Minutes and seconds are pasted into the SQL as text, so a test can pass NULL as well as -1;
  // the other values are bound as parameters, which lets titles hold quotes. Use only literals for
  // the pasted ones.
  void Album(const std::string& cdjid, const std::string& artist, const std::string& title, int tracks,
             const std::string& image = "", const char* minutes = "41", const char* seconds = "5") {
    rig_.Db().ExecuteCommand(
        std::string("INSERT INTO Albums (CDJID, Artist, Title, Tracks, ImageFile, Minutes, Seconds) VALUES (?, ?, ?, ?, ?, ") +
            minutes + ", " + seconds + ")",
        cdjid, artist, title, tracks, image);
  }
  // The track number is pasted as SQL text too, like both time parts; only the album key and the
  // title are bound.
  void Track(const std::string& cdjid, const char* track, const std::string& title, const char* minutes = "3",
             const char* seconds = "7") {
    rig_.Db().ExecuteCommand(std::string("INSERT INTO Tracks (CDJID, Track, Title, Minutes, Seconds) VALUES (?, ") +
                                 track + ", ?, " + minutes + ", " + seconds + ")",
                             cdjid, title);
  }
  // `count` albums "Artist NN - Album NN" with one track each.
  void ManyAlbums(int count) {
    // The leading zero makes text order match number order: "Artist 02" sorts before "Artist 10",
    // so the expected pages can be worked out by counting.
    for (int i = 1; i <= count; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      Album("C" + n, "Artist " + n, "Album " + n, 1);
      Track("C" + n, "1", "Song " + n);
    }
  }

  // PickerMinimum=1 lets albums with a single track into the pages. Tests that need the default
  // minimum call rig_.Run directly. Extra settings are appended last, and each must end with its
  // own line break.
  RunOutcome Build(const std::string& settings = "") {
    return rig_.Run("AlbumPicker=1\nPickerMinimum=1\nAlbumCoverFolder=" + rig_.P("Covers") + "\n" + settings);
  }
  // Fixed on purpose: the page folder does not move when a test changes coverPath.
  fs::path PageFolder() const { return rig_.folder.Path() / "html" / "kvoMusic" / "AlbumPicker"; }
  std::string Page(const std::string& name) const { return ReadFile(PageFolder() / name); }
  // Gives an empty list when the folder does not exist, which is what a failed first build is
  // expected to leave. The names are sorted because a directory iterator promises no order.
  std::vector<std::string> Pages() const {
    std::vector<std::string> names;
    if (!fs::is_directory(PageFolder())) return names;
    for (const auto& entry : fs::directory_iterator(PageFolder())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Log lines about something that "is not available" are dropped, so that a test can demand an
  // empty list after a good build and exactly one line after a failed one.
  std::vector<std::string> Errors() const {
    std::vector<std::string> lines;
    for (const std::string& line : rig_.LogLines()) {
      if (line.find("is not available") == std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  // Public because tests and the prepare functions of failure cases reach the folder, the database
  // and the run state through it.
  LibraryRig rig_;
};

// Each test is itself a site and can call Album or Build directly. Tests that loop over cases
// create a separate PickerSite per case instead, so that no albums or pages carry over.
class AlbumPickerTest : public ::testing::Test, public PickerSite {};

TEST_F(AlbumPickerTest, AlbumPageGoldenInBothStyles) {
  // The stored image path points to a disk that does not exist here. The cover is still found,
  // because the file of the same bare name lies in the folder set as AlbumCoverFolder.
  rig_.folder.Write("Covers/Blue Harbour - Night Tide.jpg", "jpeg bytes");
  Album("C0001", "Blue Harbour", "Night Tide", 3, "/old/disk/Blue Harbour - Night Tide.jpg");
  Track("C0001", "1", "Harbour Lights");
  // A track without a title is not listed, but the others keep their numbers: the page shows 1 and
  // 3, while its track count stays at the stored 3.
  Track("C0001", "2", "");
  // In the track list the quotes become blanks, hence the double blank in the expected row.
  Track("C0001", "3", "Say \"When\"", "4", "42");

  const std::string row_open = "<table cellspacing='0' cellpadding='0'><tr><td width='300'>";
  const std::string main = "/kvoMusic/kvoMusic.asp";
  // The ref value tells the player page what to act on: the track number in a track's row, or 0
  // for the whole album in the heading.
  const auto link_actions = [&](const std::string& ref) {
    const std::string query = "&CDJID=C0001&ref=" + ref + "\"";
    return "<a href=\"" + main + "?Frame=Picker&ClientAction=add" + query + ">Add</a> | <a href=\"" + main +
           "?Frame=Picker&ClientAction=next" + query + ">Next</a> | <a href=\"" + main +
           "?Frame=Picker&ClientAction=play" + query + ">Play</a>";
  };
  const auto button_actions = [&](const std::string& ref) {
    return "<form action=\"" + main +
           "\" method='get'><input type='submit' name='ClientAction' value = 'add'>"
           "<input type='submit' name='ClientAction' value = 'next'><input type='submit' name='ClientAction' value = "
           "'play'><input type='hidden' name='CDJID' value=\"C0001\"><input type='hidden' name='ref' value=\"" +
           ref +
           "\"><input type='hidden' name='Frame' value='Picker'></form>";
  };
  struct Style {
    const char* option;
    std::string album_action, closing;
    std::function<std::string(const std::string&)> actions;
  };
  // Option 0 draws links and option 1 draws forms with buttons. With one album there is one
  // listing page, so the Next link in the closing block leads back to AlbumPicker1 as well.
  const std::vector<Style> styles = {
      {"0", "<A HREF=\"" + main + "?Frame=Picker&ClientAction=add&CDJID=C0001&ref=0\">Night-Tide</a>",
       "<a href=\"/kvoMusic/AlbumPicker/AlbumPicker1.asp\">Back to Album Listing</a> | <a href=\"" + main +
           "?Frame=Picker&ClientAction=clear\">Clear Current Playlist</a> | <a href=\"/kvoMusic/AlbumPicker/"
           "AlbumPicker1.asp\">Next</a> |  <a href='" +
           main + "'>NowPlaying</a>",
       link_actions},
      {"1", "<form action='" + main + "' method='get'><input type='hidden' name='ClientAction' value = 'add'>"
                                      "<input type='submit' name='add' value = \"Night-Tide\"><input type='hidden' name='CDJID' value='C0001'>"
                                      "<input type='hidden' name='ref' value='0'><input type='hidden' name='Frame' value='Picker'></form>",
       "<form action=\"/kvoMusic/AlbumPicker/AlbumPicker1.asp\"><input type='submit' value='Album Listing'></form>"
       "<form action=\"" +
           main + "\" method='get'><input type='submit' name='clear' value = 'Clear Playlist'>"
                  "<input type='hidden' name='ClientAction' value = 'clear'><input type='hidden' name='Frame' value='Picker'>"
                  "</form><form action=\"" +
           main + "\" method='get'><input type='submit' name='NowPlaying' value = 'Now Playing'>"
                  "<input type='submit' name='ClientAction' value = ''><input type='hidden' name='Frame' value=''></form>",
       button_actions},
  };
  // Both styles are built on the same site, so the second round also shows that a new build
  // replaces the pages of the first.
  for (const Style& style : styles) {
    SCOPED_TRACE(style.option);
    const RunOutcome outcome = Build(std::string("PickerFormatOption=") + style.option + "\n");
    EXPECT_EQ(outcome.result, RunResult::kFinished) << outcome.reason;
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_EQ(Page("Blue-Harbour-Night-Tide.asp"),
              Header("Blue Harbour-Night-Tide") +
                  Lines({row_open + "<img src=\"/kvoMusic/albumcovers/BlueHarbour-NightTide.jpg\" width=200 height=200>",
                         "</td><td><li>Album:" + style.album_action +
                             "<li>Artist:Blue Harbour<li>Tracks: 3<li>Time: 41:05",
                         "</center></td></tr></table>",
                         row_open + "<center><b>Track Name</b></center></td><td width='54'><b>Time</b></td>",
                         "</td><td><center><b><center>Add To Playlist</b></center>", "</center></td></tr></table>",
                         row_open + "<li>1)Harbour Lights</td><td width='54'> 3:07</td></td><td><center>" +
                             style.actions("1") + "</center></td></tr></table>",
                         row_open + "<li>3)Say  When </td><td width='54'> 4:42</td></td><td><center>" +
                             style.actions("3") + "</center></td></tr></table>",
                         "<br><br><center>" + style.closing + "</center>"}) +
                  kFooter);
    // The cover is published under its cleaned name.
    EXPECT_EQ(ReadFile(rig_.folder.Path() / "html/kvoMusic/albumcovers/BlueHarbour-NightTide.jpg"), "jpeg bytes");
  }
}

// The navigation of listing pages and the index of 24 and 25 albums on a 4 x 3 grid.
TEST_F(AlbumPickerTest, GridPagesAndIndexInBothStyles) {
  const std::string folder = "/kvoMusic/AlbumPicker/";
  const auto form = [&](const std::string& target, const std::string& label) {
    return "<form action=\"" + folder + target + "\"><input type='submit' value='" + label + "'></form>";
  };
  const std::string now_playing_form =
      "<form action=\"/kvoMusic/kvoMusic.asp\" method='get'><input type='submit' name='NowPlaying' value = 'Now "
      "Playing'><input type='submit' name='ClientAction' value = ''><input type='hidden' name='Frame' value=''></form>";
  // The leading blank is part of the expected text: after the " | " separator it gives two blanks
  // before this link.
  const std::string now_playing_link = " <a href='/kvoMusic/kvoMusic.asp'>NowPlaying</a>";
  const auto link = [&](const std::string& target, const std::string& label) {
    return "<a href=\"" + folder + target + "\">" + label + "</a>";
  };
  const auto block = [](const std::string& part) { return "<br><center>" + part + "</center>" + kFooter; };

  struct Case {
    int albums;
    const char* option;
    std::vector<std::string> page_ends;  // the end of listing pages 1, 2, ...
    std::string index_block;
  };
  // The link style needs a script link to submit the playlist name, as its form has no submit
  // button; the button style below submits by its own button.
  const std::string link_index =
      "<form name='savePlaylist' action=\"/kvoMusic/kvoMusic.asp\" method='get'>Playlist Name: <input type='text' "
      "name='filename' value = '' size='30'><input type='hidden' name='ClientAction' value = 'save'><input "
      "type='hidden' name='Frame' value='Picker'></form><a href=\"javascript:document.savePlaylist.submit()\">Save "
      "Playlist | </a>";
  const std::string button_index =
      "<form action=\"/kvoMusic/kvoMusic.asp\" method='get'>Playlist Name: <input type='text' name='filename' value = "
      "'' size='30'><input type='submit' name='save' value = 'Save Playlist'><input type='hidden' name='ClientAction' "
      "value = 'save'><input type='hidden' name='Frame' value='Picker'></form>";
  // Twelve covers fit on a page, so 25 albums need three listing pages and 24 exactly two, with no
  // empty page behind a full one. The last listing page has only Index and Previous. The order
  // differs by style: links put Last before Next, forms put Next before Last. Next on the index
  // leads to page 1.
  const std::vector<Case> cases = {
      {25, "1", {block(form("AlbumPicker0.asp", "Index") + form("AlbumPicker2.asp", "Next") + form("AlbumPicker3.asp", "Last") + now_playing_form), block(form("AlbumPicker0.asp", "Index") + form("AlbumPicker1.asp", "Previous") + form("AlbumPicker3.asp", "Next") + form("AlbumPicker3.asp", "Last") + now_playing_form), block(form("AlbumPicker0.asp", "Index") + form("AlbumPicker2.asp", "Previous"))}, block(button_index + form("AlbumPicker1.asp", "First") + form("AlbumPicker3.asp", "Last") + form("AlbumPicker1.asp", "Next"))},
      {25, "0", {block(link("AlbumPicker0.asp", "Index") + " | " + link("AlbumPicker3.asp", "Last") + " | " + link("AlbumPicker2.asp", "Next") + " | " + now_playing_link), block(link("AlbumPicker0.asp", "Index") + " | " + link("AlbumPicker1.asp", "Previous") + " | " + link("AlbumPicker3.asp", "Last") + " | " + link("AlbumPicker3.asp", "Next") + " | " + now_playing_link), block(link("AlbumPicker0.asp", "Index") + " | " + link("AlbumPicker2.asp", "Previous"))}, block(link_index + link("AlbumPicker1.asp", "First") + " | " + link("AlbumPicker3.asp", "Last") + " | " + link("AlbumPicker1.asp", "Next") + " | " + now_playing_link)},
      {24, "1", {block(form("AlbumPicker0.asp", "Index") + form("AlbumPicker2.asp", "Next") + form("AlbumPicker2.asp", "Last") + now_playing_form), block(form("AlbumPicker0.asp", "Index") + form("AlbumPicker1.asp", "Previous"))}, block(button_index + form("AlbumPicker1.asp", "First") + form("AlbumPicker2.asp", "Last") + form("AlbumPicker1.asp", "Next"))},
      {24, "0", {block(link("AlbumPicker0.asp", "Index") + " | " + link("AlbumPicker2.asp", "Last") + " | " + link("AlbumPicker2.asp", "Next") + " | " + now_playing_link), block(link("AlbumPicker0.asp", "Index") + " | " + link("AlbumPicker1.asp", "Previous"))}, block(link_index + link("AlbumPicker1.asp", "First") + " | " + link("AlbumPicker2.asp", "Last") + " | " + link("AlbumPicker1.asp", "Next") + " | " + now_playing_link)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.albums) + " albums, style " + c.option);
    // A new site per case is needed because the album counts differ and the number of files is
    // checked.
    PickerSite fresh;
    fresh.ManyAlbums(c.albums);
    const RunOutcome outcome = fresh.Build(std::string("ImagesWide=4\nImagesHigh=3\nPickerFormatOption=") + c.option + "\n");
    EXPECT_EQ(outcome.result, RunResult::kFinished) << outcome.reason;
    EXPECT_EQ(fresh.Errors(), std::vector<std::string>{});
    // One index, the listing pages and one page per album: 1 + 3 + 25 = 29 files for 25 albums,
    // and 1 + 2 + 24 = 27 for 24.
    EXPECT_EQ(fresh.Pages().size(), 1 + c.page_ends.size() + c.albums) << ::testing::PrintToString(fresh.Pages());
    // The last progress text pairs the page just filled with the first album of the next one:
    // album 25 follows page 2, and with 24 albums the last such change is album 13 after page 1.
    // "Artist" appears twice because the test artists' names begin with that word.
    EXPECT_EQ(fresh.rig_.item, c.albums == 25 ? "3. On Page 2, Artist Artist 25" : "3. On Page 1, Artist Artist 13");

    // Page 1 holds albums 1 to 12 in three rows of four.
    const auto cell = [&](int i) {
      // None of these albums has an image, so each cell shows the notfnd.jpg placeholder.
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      return "<td valign='top'><a href=\"/kvoMusic/AlbumPicker/Artist-" + n + "-Album-" + n +
             ".asp\"><img src=\"/kvoMusic/albumcovers/notfnd.jpg\" width=100 height=100></a><br>Artist " + n +
             " - Album " + n + "</td>";
    };
    // The six column entries are fixed and do not follow ImagesWide, which is 4 here.
    std::vector<std::string> first_page = {
        "<br><table width='300'><COL width='50'><COL width='50'><COL width='50'>"
        "<COL width='50'><COL width='50'><COL width='50'><tr>"};
    for (int i = 1; i <= 12; ++i) {
      first_page.push_back(cell(i));
      // The row is closed after albums 4, 8 and 12, and a new one is opened each time. A full page
      // therefore ends with an empty row before the table closes.
      if (i % 4 == 0) first_page.push_back("</tr><tr>");
    }
    first_page.push_back("</tr></table>");
    EXPECT_EQ(fresh.Page("AlbumPicker1.asp"), Header("Album Picker Page 1") + Lines(first_page) + c.page_ends[0]);

    for (std::size_t page = 2; page <= c.page_ends.size(); ++page) {
      const std::string text = fresh.Page("AlbumPicker" + std::to_string(page) + ".asp");
      // A result of 0 from rfind with start position 0 means that the text begins with this
      // header.
      EXPECT_EQ(text.rfind(Header("Album Picker Page " + std::to_string(page)), 0), 0u);
      const std::string& end = c.page_ends[page - 1];
      // Must stop the test when it fails: with a shorter page the subtraction below would wrap
      // around and substr would throw.
      ASSERT_GE(text.size(), end.size());
      EXPECT_EQ(text.substr(text.size() - end.size()), end) << page;
    }
    if (c.albums == 25) {
      // Album 25 is alone in its row, so no row change is written after it, unlike on the full
      // first page.
      EXPECT_EQ(fresh.Page("AlbumPicker3.asp"), Header("Album Picker Page 3") + Lines({first_page.front(), cell(25), "</tr></table>"}) + c.page_ends[2]);
    }

    std::vector<std::string> index_lines = {"<br><br>"};
    // First and last album of each listing page. The third range is used only with 25 albums,
    // where album 25 is both.
    const std::vector<std::pair<int, int>> ranges = {{1, 12}, {13, 24}, {25, 25}};
    for (std::size_t page = 1; page <= c.page_ends.size(); ++page) {
      const auto [first, last] = ranges[page - 1];
      const auto album = [](int i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        return "Artist " + n + " - Album " + n;
      };
      index_lines.push_back("<a href=\"/kvoMusic/AlbumPicker/AlbumPicker" + std::to_string(page) + ".asp\">Page " +
                            std::to_string(page) + "</a>    " + album(first) + " | " + album(last) + "<br>");
    }
    EXPECT_EQ(fresh.Page("AlbumPicker0.asp"), Header("Album Picker Index Page") + Lines(index_lines) + c.index_block);
  }
}

TEST_F(AlbumPickerTest, EmptyLibraryGivesOneEmptyPageAndTheIndex) {
  Album("C1", "Short", "Too Few", 2);  // below PickerMinimum 8
  Track("C1", "1", "One");
  // The stored count of 9 passes the minimum, but no track rows exist, so this album is left out
  // too.
  Album("C2", "Bare", "No Tracks", 9);
  const RunOutcome outcome = rig_.Run("AlbumPicker=1\nPickerFormatOption=0\n");
  EXPECT_EQ(outcome.result, RunResult::kFinished) << outcome.reason;
  EXPECT_EQ(Pages(), (std::vector<std::string>{"AlbumPicker0.asp", "AlbumPicker1.asp"}));
  // Even without albums page 1 is written, with an empty table. It counts as a last page, so it
  // has only Index and Previous, and Previous leads to page 0, the index.
  EXPECT_EQ(Page("AlbumPicker1.asp"),
            Header("Album Picker Page 1") +
                Lines({"<br><table width='300'><COL width='50'><COL width='50'><COL width='50'><COL width='50'>"
                       "<COL width='50'><COL width='50'><tr>",
                       "</tr></table>"}) +
                "<br><center><a href=\"/kvoMusic/AlbumPicker/AlbumPicker0.asp\">Index</a> | <a "
                "href=\"/kvoMusic/AlbumPicker/AlbumPicker0.asp\">Previous</a></center>" +
                kFooter);
  const std::string index = Page("AlbumPicker0.asp");
  // The index line still has its separator with both album names empty, which leaves five blanks
  // before it.
  EXPECT_NE(index.find("<a href=\"/kvoMusic/AlbumPicker/AlbumPicker1.asp\">Page 1</a>     | <br>\r\n"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("<a href=\"/kvoMusic/AlbumPicker/AlbumPicker0.asp\">Last</a>"), std::string::npos);
}

// The mends: equal page names, negative seconds, covers in album folders,
// library text escaped for its place, and the fixed page folder.
TEST_F(AlbumPickerTest, EscapingEqualNamesSecondsAndCoversOfAlbumFolders) {
  // This image exists at its stored path, inside the album's own folder, and is published from
  // there under its bare name.
  const std::string cover = rig_.folder.Write("Library/Nova/Blue/folder.jpg", "album folder cover").string();
  Album("N1", "Nova", "Blue", 1, cover, "3", "-1");
  Track("N1", "1", "Tide", "2", "-1");
  // Same artist and title as the album before, so its page name gets the key added:
  // Nova-Blue-N2.asp. Its image exists nowhere, which leads to the placeholder.
  Album("N2", "Nova", "Blue", 1, "/gone/elsewhere.jpg", "3", "NULL");
  Track("N2", "1", "Tide 2", "2", "NULL");
  // One album whose key, artist and title all need escaping. The same text is expected in several
  // forms below, depending on where on the page it stands.
  Album("X&1", "<Ann> & \"Bo\"", "It's", 1, "");
  Track("X&1", "7", "<i>Oh</i> & 'ah'");
  // With neither artist nor title there must still be a usable page name, here "-x".
  Album("E1", "", "", 1);
  Track("E1", "1", "Nothing");
  // The folder behind coverPath=/covers/ is created before the build, and the covers are then
  // expected in it.
  fs::create_directories(rig_.folder.Path() / "html" / "covers");
  const RunOutcome outcome = Build("coverPath=/covers/\n");
  EXPECT_EQ(outcome.result, RunResult::kFinished) << outcome.reason;
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  // The pages lie behind /kvoMusic/AlbumPicker/ whatever coverPath is.
  EXPECT_EQ(Pages(), (std::vector<std::string>{"-x.asp", "AlbumPicker0.asp", "AlbumPicker1.asp", "Ann-&-Bo-It's.asp",
                                               "Nova-Blue-N2.asp", "Nova-Blue.asp"}));
  EXPECT_EQ(ReadFile(rig_.folder.Path() / "html/covers/folder.jpg"), "album folder cover");

  const std::string first = Page("Nova-Blue.asp");
  EXPECT_NE(first.find("<img src=\"/covers/folder.jpg\" width=200 height=200>"), std::string::npos) << first;
  // The stored -1 for seconds shows as 00 and the minutes are kept. The NULL of the second album
  // gives the same result.
  EXPECT_NE(first.find("<li>Time: 3:00\r\n"), std::string::npos);
  EXPECT_NE(first.find("<li>1)Tide</td><td width='54'> 2:00</td>"), std::string::npos);
  const std::string second = Page("Nova-Blue-N2.asp");
  EXPECT_NE(second.find("<img src=\"/covers/notfnd.jpg\""), std::string::npos);
  EXPECT_NE(second.find("<li>Time: 3:00\r\n"), std::string::npos);

  const std::string odd = Page("Ann-&-Bo-It's.asp");
  // Inside the ASP string only the quotes are doubled; angle brackets and the ampersand stay as
  // they are.
  EXPECT_NE(odd.find("CustomHeader(\"<Ann> & \"\"Bo\"\"-It's\")"), std::string::npos) << odd;
  EXPECT_NE(odd.find("<li>Artist:&lt;Ann&gt; &amp; &quot;Bo&quot;<li>"), std::string::npos);
  // In a link's query the ampersand of the key "X&1" is percent-encoded, otherwise it would start
  // a new parameter. The title beside it is ordinary page text and uses HTML entities.
  EXPECT_NE(odd.find("CDJID=X%261&ref=0\">It&#39;s</a>"), std::string::npos);
  EXPECT_NE(odd.find("<li>7)&lt;i&gt;Oh&lt;/i&gt; &amp; &#39;ah&#39;</td>"), std::string::npos);
  const std::string listing = Page("AlbumPicker1.asp");
  // The file on disk is named with a plain ampersand and apostrophe; the link to it needs both
  // percent-encoded.
  EXPECT_NE(listing.find("<a href=\"/kvoMusic/AlbumPicker/Ann-%26-Bo-It%27s.asp\">"), std::string::npos) << listing;
  EXPECT_NE(listing.find("<br>&lt;Ann&gt; &amp; &quot;Bo&quot; - It&#39;s</td>"), std::string::npos);
  EXPECT_NE(Page("-x.asp").find("CustomHeader(\"-x\")"), std::string::npos);
}

TEST_F(AlbumPickerTest, FailuresEndTheModeWithTheirLogLine) {
  ManyAlbums(2);
  rig_.folder.Write("html/kvoMusic/AlbumPicker/Old-Page.asp", "an album that left the library");
  ASSERT_EQ(Build().result, RunResult::kFinished);
  EXPECT_FALSE(fs::exists(PageFolder() / "Old-Page.asp"));  // the folder is rebuilt from nothing

  struct Case {
    std::string settings;
    std::function<void(PickerSite&)> prepare;
    std::string log_line;
    std::vector<std::string> pages;
  };
  // The first case takes away the web folder, the second divides by a width of 0, and the third
  // asks for 200 x 200 = 40000 covers a page, which is reported as Overflow. Each has to end with
  // one log line and no page at all.
  const std::vector<Case> cases = {
      {"", [](PickerSite& t) { fs::remove_all(t.rig_.folder.Path() / "html" / "kvoMusic"); }, "kvoMusic\tcannot make the folder ", {}},
      {"ImagesWide=0\n", {}, "kvoMusic\tBuildcdjPages 21 Line 21 Division by zero", {}},
      {"ImagesWide=200\nImagesHigh=200\n", {}, "kvoMusic\tBuildcdjPages 0 Line 0 Overflow", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_line);
    PickerSite fresh;
    fresh.ManyAlbums(2);
    // Two of the cases leave prepare empty, and calling an empty std::function throws.
    if (c.prepare) c.prepare(fresh);
    // A build that stops on an error stops the run: the program exits non-zero.
    const RunOutcome outcome = fresh.Build(c.settings);
    EXPECT_EQ(outcome.result, RunResult::kStopped);
    const std::vector<std::string> errors = fresh.Errors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // Only the beginning is compared, since the message about the folder goes on with a path that
    // changes from run to run.
    EXPECT_EQ(errors[0].rfind(c.log_line, 0), 0u) << errors[0];
    EXPECT_EQ(fresh.Pages(), c.pages);
  }
}

TEST_F(AlbumPickerTest, ABuildThatStopsLeavesTheOldPages) {
  ManyAlbums(2);
  ASSERT_EQ(Build().result, RunResult::kFinished);
  const std::vector<std::string> pages = Pages();
  const std::string index = Page("AlbumPicker0.asp");
  // Without this, two empty lists would count as equal further down and prove nothing.
  ASSERT_FALSE(pages.empty());
  // Lists the folder above the pages, where a build keeps its unfinished copy, so that a leftover
  // building folder would show up in the comparison.
  const auto web_folders = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PageFolder().parent_path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> folders = web_folders();
  // A width of 0 stops the build. Names and index text must then be exactly those of the good
  // build before it.
  EXPECT_EQ(Build("ImagesWide=0\n").result, RunResult::kStopped);
  EXPECT_EQ(Pages(), pages);
  EXPECT_EQ(Page("AlbumPicker0.asp"), index);
  EXPECT_EQ(web_folders(), folders) << "nothing of the stopped build is left";
  // What a killed build left beside the pages goes with the next build.
  rig_.folder.Write("html/kvoMusic/AlbumPicker.building/AlbumPicker1.asp", "half");
  ASSERT_EQ(Build().result, RunResult::kFinished);
  EXPECT_EQ(Pages(), pages);
  EXPECT_EQ(web_folders(), folders);
}

TEST_F(AlbumPickerTest, AlbumTimeFromTheStoredTimeOrTheListedTracks) {
  struct Case {
    const char* minutes;
    const char* seconds;
    std::vector<std::array<const char*, 3>> tracks;  // title, minutes, seconds
    std::string time;
  };
  // A stored time wins over the tracks: 41:05, not 3:07. For the album with -1 and five tracks,
  // 3:07 and 4:58 make 8:05, and D adds 2:00 because its -1 seconds count as 0, giving 10:05. The
  // untitled track's 9:00 is not listed and so not added, and C adds nothing.
  const std::vector<Case> cases = {
      {"41", "5", {{"A", "3", "7"}}, "41:05"},
      // Another player's row without a time: the missing value counts as 0.
      {"NULL", "5", {{"A", "3", "7"}}, "0:05"},
      {"3", "NULL", {{"A", "3", "7"}}, "3:00"},
      // An own album keeps -1 (no time stored): its tracks' times as the page lists them.
      {"-1", "-1", {{"A", "3", "7"}, {"B", "4", "58"}, {"", "9", "0"}, {"C", "-1", "-1"}, {"D", "2", "-1"}}, "10:05"},
      {"-1", "-1", {{"A", "-1", "-1"}}, "0:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    PickerSite fresh;
    // The track count includes untitled tracks, so it can be higher than the number of rows listed
    // on the page.
    fresh.Album("C1", "Nova", "Gold", static_cast<int>(c.tracks.size()), "", c.minutes, c.seconds);
    int number = 0;
    for (const auto& [title, minutes, seconds] : c.tracks) {
      fresh.Track("C1", std::to_string(++number).c_str(), title, minutes, seconds);
    }
    const RunOutcome outcome = fresh.Build();
    EXPECT_EQ(outcome.result, RunResult::kFinished) << outcome.reason;
    EXPECT_EQ(fresh.Errors(), std::vector<std::string>{});
    const std::string page = fresh.Page("Nova-Gold.asp");
    // The search runs from the track count to the line end, so a page showing 10:05 cannot pass
    // for 0:05.
    EXPECT_NE(page.find("<li>Tracks: " + std::to_string(c.tracks.size()) + "<li>Time: " + c.time + "\r\n"),
              std::string::npos)
        << page;
  }
}

TEST_F(AlbumPickerTest, NextOfAnAlbumOnTheLastListingPageLeadsToTheFirst) {
  ManyAlbums(3);
  // A grid of 1 x 2 holds two albums a page, so albums 1 and 2 are on listing page 1 and album 3
  // is alone on page 2.
  ASSERT_EQ(Build("ImagesWide=1\nImagesHigh=2\nPickerFormatOption=0\n").result, RunResult::kFinished);
  const struct {
    const char* page;
    const char* next;
  } cases[] = {
      {"Artist-01-Album-01.asp", "AlbumPicker2.asp"},
      {"Artist-02-Album-02.asp", "AlbumPicker2.asp"},
      {"Artist-03-Album-03.asp", "AlbumPicker1.asp"},
  };
  for (const auto& c : cases) {
    const std::string page = Page(c.page);
    EXPECT_NE(page.find(std::string("<a href=\"/kvoMusic/AlbumPicker/") + c.next + "\">Next</a>"), std::string::npos)
        << c.page << ": " << page;
  }
  EXPECT_EQ(Pages(), (std::vector<std::string>{"AlbumPicker0.asp", "AlbumPicker1.asp", "AlbumPicker2.asp",
                                               "Artist-01-Album-01.asp", "Artist-02-Album-02.asp",
                                               "Artist-03-Album-03.asp"}));
}

}  // namespace
}  // namespace kvo::maintenance
