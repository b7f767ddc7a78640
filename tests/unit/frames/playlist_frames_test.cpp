#include "frame_fixture.h"
#include "platform/db/record_set.h"
#include "support/eventually.h"

namespace kvo::frames {
namespace {

// The .m3u playlists, each a file of the playlist folder: two names that
// share their first 30 characters, one whose 30th character is a blank.
const std::vector<std::string> kM3uNames = {
    "Rock", "A Very Long Playlist Name That Goes On", "It's <Jazz>", "Greatest Hits of the Seventies Volume 1",
    "Greatest Hits of the Seventies Volume 2", "Late Night Drive Through Town at Two"};

class PlaylistFramesTest : public FrameFixture {
 protected:
  PlaylistFramesTest() {
    const auto folder = home_ / "m3u";
    std::filesystem::create_directories(folder);
    for (const std::string& name : kM3uNames) std::ofstream(folder / (name + ".m3u")) << "#EXTM3U\n/music/a.mp3\n";
    // Present in the folder but not an m3u file, so choosing Notes must be answered as an unknown
    // playlist.
    std::ofstream(folder / "Notes.txt") << "not a playlist\n";
    state_.settings.PlaylistPath2 = folder.string() + "/";
    state_.settings.gBrowserPlaylists = db::RecordSet({{"Filename", db::FieldType::kText, 255}, {"type", db::FieldType::kText, 255}});
    for (const std::string& name : kM3uNames) {
      state_.settings.gBrowserPlaylists.Append({db::Value(name), db::Value("m3u")});
    }
    state_.settings.gBrowserPlaylists.Append({db::Value("Mix"), db::Value("pla")});
    // The loaded name is in capitals while the list has Rock; the drop-down must still mark that
    // entry as selected.
    m3u_->playlist = Record({"", "Start of Playlist", "/m3u/ROCK.m3u", "ROCK.m3u", "1", "", "", "", "", "0", "0", "",
                             ""});
  }

  // A playlist record of the given items {artist, album, track}.
  static std::string Items(const std::vector<std::array<std::string, 3>>& items) {
    std::string text = Record({"", "Start of Playlist", "/m3u/x.m3u", "x.m3u", "1", "", "", "", "", "", "", "", ""});
    for (const auto& [artist, album, track] : items) {
      // Adds five fields per item. The leading NUL is built as a one-character string, since a NUL
      // in a plain literal would end it and add nothing.
      text += std::string(1, '\0') + "0" + '\0' + "1" + '\0' + artist + '\0' + album + '\0' + track;
    }
    return text + std::string(1, '\0') + "End of Playlist";
  }
};

TEST_F(PlaylistFramesTest, DropDownOffersThePlayersKindWithTheLoadedOneSelected) {
  const std::string page = Get({{"Frame", "R1C2A"}});
  const auto start = page.find("<select");
  // The options come out sorted, unlike kM3uNames. A label is cut at 30 characters, and only then
  // does a title carry the full name. Two names with the same first 30 would look alike, so they
  // show 15 characters from each end around three dots. The value is the whole name in every case,
  // so a cut label does not affect the choice.
  EXPECT_EQ(page.substr(start, page.find("</select>") - start),
            "<select class='formdropdown' name='pla' size='1' onChange='submit()'>"
            "<option value=' '> </option>"
            "<option value='A Very Long Playlist Name That Goes On' title='A Very Long Playlist Name That Goes On'>"
            "A Very Long Playlist Name That</option>"
            "<option value='Greatest Hits of the Seventies Volume 1' title='Greatest Hits of the Seventies Volume 1'>"
            "Greatest Hits o...enties Volume 1</option>"
            "<option value='Greatest Hits of the Seventies Volume 2' title='Greatest Hits of the Seventies Volume 2'>"
            "Greatest Hits o...enties Volume 2</option>"
            "<option value='It&#39;s &lt;Jazz&gt;'>It&#39;s &lt;Jazz&gt;</option>"
            "<option value='Late Night Drive Through Town at Two' title='Late Night Drive Through Town at Two'>"
            "Late Night Drive Through Town </option>"
            "<option selected value='Rock'>Rock</option>");
  EXPECT_NE(page.find("<input type='image' name='cv' src='/kvoMusic/images/0"), std::string::npos);
  EXPECT_NE(page.find("_cvg.gif' border=0 width='211' height='45' alt=''>"), std::string::npos);
  EXPECT_NE(page.find("name='lyrics'"), std::string::npos);
  EXPECT_EQ(page.find("name='search'"), std::string::npos);
  EXPECT_EQ(page.find("value='Build'"), std::string::npos);
  EXPECT_EQ(page.find("value='Burn'"), std::string::npos);
  // A player of the other kind sees none of these.
  state_.web.gClientPlayers["10.0.0.5"] = 0;
  pla_->playlist = "";
  const std::string other = Get({{"Frame", "R1C2A"}});
  EXPECT_NE(other.find("<option value='Mix'>Mix</option></select>"), std::string::npos);
}

TEST_F(PlaylistFramesTest, Choices) {
  struct Case {
    std::string pla;
    std::string script;  // Lua; empty: scripting off
    bool shuffle;
    std::vector<std::string> calls;
    std::string told;  // what the browser is told instead
  };
  const std::string loud = "Late Night Drive Through Town at Two";
  const std::string seventies = "Greatest Hits of the Seventies";
  // A good choice loads, shuffles if asked, then plays, and answers with an empty page. The name
  // passed on is the list's spelling, so rock loads Rock.m3u. A cut name is accepted only if it
  // fits one playlist; the seventies one fits two and is refused. A script that returns false from
  // LoadPlaylist stops everything, while false from ShufflePlaylist skips just that step. The name
  // with a path in it is logged and refused without telling the browser.
  const Case cases[] = {
      {"Rock", "", true, {"LoadPlaylist Rock.m3u", "ShufflePlaylist", "PlayPlaylist"}, ""},
      {"Rock", "", false, {"LoadPlaylist Rock.m3u", "PlayPlaylist"}, ""},
      {"rock", "", false, {"LoadPlaylist Rock.m3u", "PlayPlaylist"}, ""},
      // Whole names, also one whose 30th character is a blank, and two that
      // share their first 30 characters.
      {loud, "", false, {"LoadPlaylist " + loud + ".m3u", "PlayPlaylist"}, ""},
      {seventies + " Volume 1", "", false, {"LoadPlaylist " + seventies + " Volume 1.m3u", "PlayPlaylist"}, ""},
      {seventies + " Volume 2", "", false, {"LoadPlaylist " + seventies + " Volume 2.m3u", "PlayPlaylist"}, ""},
      // The first 30 characters that an older page sent, trimmed.
      {"A Very Long Playlist Name That", "", false, {"LoadPlaylist A Very Long Playlist Name That Goes On.m3u", "PlayPlaylist"}, ""},
      {"Late Night Drive Through Town", "", false, {"LoadPlaylist " + loud + ".m3u", "PlayPlaylist"}, ""},
      {seventies, "", false, {}, "Greatest Hits of the Seventies names several playlists: "},
      {"A Very Long Playlist Name Thax", "", false, {}, "There is no playlist named A Very Long Playlist Name Thax "},
      {"Notes", "", false, {}, "There is no playlist named Notes "},
      {"Silence", "", false, {}, "Silence cannot be loaded "},
      {"../etc/passwd", "", false, {}, ""},
      {"Rock", "function LoadPlaylist(p) return p ~= '1\\0Rock.m3u' end", false, {}, ""},
      {"Rock",
       "function LoadPlaylist(p) return p == '1\\0Rock.m3u' end function ShufflePlaylist(p) return false end "
       "function PlayPlaylist(p) return p == '1' end",
       true,
       {"LoadPlaylist Rock.m3u", "PlayPlaylist"},
       ""},
  };
  // A playlist that holds nothing to play.
  std::ofstream(home_ / "m3u" / "Silence.m3u") << "#EXTM3U\n";
  // Silence is put in the list as well as in the folder, so the name is found and only the loading
  // fails.
  state_.settings.gBrowserPlaylists.Append({db::Value("Silence"), db::Value("m3u")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pla + " " + c.script);
    // The script setting outlasts a case, so cases without a script must switch it off again.
    if (c.script.empty()) {
      state_.settings.gScriptEnable = false;
    } else {
      UseScript(c.script);
    }
    state_.settings.gAutoShuffle = c.shuffle;
    m3u_->calls.clear();
    const std::string answer = Get({{"Frame", "R1C2A"}, {"pla", c.pla}});
    if (c.told.empty()) {
      EXPECT_EQ(answer, "");
    } else {
      // Only the start of the alert is compared, as the message goes on after the expected words.
      EXPECT_NE(answer.find("<SCRIPT LANGUAGE='JavaScript'>alert('" + c.told), std::string::npos) << answer;
    }
    EXPECT_EQ(m3u_->calls, c.calls);
  }
  EXPECT_TRUE(Logged("kvoMusic",
                     "CorvaneR1C2A Greatest Hits of the Seventies names several playlists: "
                     "Greatest Hits of the Seventies Volume 1, Greatest Hits of the Seventies Volume 2"));
  EXPECT_TRUE(Logged("kvoMusic", "CorvaneR1C2A no playlist named A Very Long Playlist Name Thax in " +
                                     state_.settings.PlaylistPath2));
  EXPECT_TRUE(Logged("kvoMusic", "CorvaneR1C2A refused the playlist name ../etc/passwd"));
  EXPECT_TRUE(Logged("kvoMusic", m3u_->Name() + ": the playlist file " + state_.settings.PlaylistPath2 +
                                     "Silence.m3u holds nothing to play; nothing was loaded"));
}

TEST_F(PlaylistFramesTest, PlayItems) {
  // The first item's album and title are equal, which gives the (ALBUM) form, and the leading The
  // is dropped. The last is too long: "X: " and 82 letters make 85 characters, so the rest of the
  // album and the title are cut off.
  m3u_->playlist = Items({{"The Beatles", "Abbey Road", "Abbey Road"},
                          {"Band", "Album", "It's On"},
                          {"Band", "Album", "It's On"},
                          {"X", std::string(100, 'a'), "t"}});
  // The current number is 2, yet items 2 and 3 are both expected as selected: their artist, album
  // and title all equal the current track's.
  m3u_->current = Record({"", "", "2", "", "Band", "Album", "It's On", "03:00", "00:10", ""});
  std::string page = Get({{"Frame", "R2A"}});
  const auto start = page.find("<select");
  EXPECT_EQ(page.substr(start, page.find("</select>") - start),
            "<select class=\"formdropdown\" name=\"pointer\" size=\"1\" style=\"max-width: 100%\" onChange=\"submit()\">"
            "<option value=1>(ALBUM) Beatles: Abbey Road</option>"
            "<option selected value=2>Band: Album - It&#39;s On</option>"
            "<option selected value=3>Band: Album - It&#39;s On</option>"
            "<option value=4>X: " +
                std::string(82, 'a') + "</option>");
  EXPECT_NE(page.find("<table width='100%' style='table-layout: fixed'>"), std::string::npos);
  // This browser gets shorter options: "X: " and 62 letters, 65 characters in all.
  request_.variables["HTTP_USER_AGENT"] = "QNX";
  page = Get({{"Frame", "R2A"}});
  EXPECT_NE(page.find("<option value=4>X: " + std::string(62, 'a') + "</option>"), std::string::npos);

  // No complete item: the body tag alone.
  m3u_->playlist = Items({});
  EXPECT_EQ(Get({{"Frame", "R2A"}}),
            "<HTML><HEAD></HEAD><BODY bgcolor='#000000' background='/kvoMusic/backs/d01_bg.gif'>");
}

TEST_F(PlaylistFramesTest, PlayItemChoice) {
  m3u_->playlist = Items({{"A", "B", "C"}});
  EXPECT_EQ(Get({{"Frame", "R2A"}, {"pointer", "1"}, {"ClientAction", "x"}}), "");
  EXPECT_EQ(Get({{"Frame", "R2A"}, {"pointer", "two"}}), "");
  EXPECT_EQ(m3u_->calls, std::vector<std::string>{"PlayPlaylistItem 1"});
  // The logged 18 follows from Items: 13 header fields and the 5 of the single item precede the
  // end mark. Changing that layout changes this number.
  EXPECT_TRUE(LoggedStarting("kvoMusic", "CorvaneR2A 0, Length=18, Index=two"));
}

TEST_F(PlaylistFramesTest, JukeboxPlaylistFormsGoBack) {
  for (const auto& query : std::vector<std::map<std::string, std::string>>{
           {{"Frame", "Playlist"}, {"ClientAction", "3"}, {"Play", "x"}},
           {{"Frame", "Playlist"}, {"ClientAction", "3"}, {"Delete", "Delete"}, {"Play", "x"}},
           {{"Frame", "Playlist"}, {"ClientAction", "3a"}, {"Play", "x"}},
           {{"Frame", "Playlist"}, {"ClientAction", "3"}}}) {
    // All four forms get the same answer, whether the item number is valid or not and whether Play
    // or Delete is sent or neither.
    EXPECT_EQ(Get(query), "<body onload=\"javascript:history.back()\">");
  }
}

// The site's guest has no playlist's tracks copied and no choice of a
// player saved (the choice holds for its browser). Another user has both.
TEST_F(PlaylistFramesTest, TheSitesGuestWritesNoFile) {
  const auto copier = home_ / "Scripts" / "kvoMusic" / "kvoMusicCopyPlaylistTracks.vbs";
  const auto copied = copier.parent_path() / "copied";
  std::filesystem::create_directories(copier.parent_path());
  // Despite its extension the copier is a shell script here, so it needs the execute permission
  // set below. It appends its first argument, so a second run would leave a second line.
  std::ofstream(copier) << "#!/bin/sh\necho \"$1\" >> \"" << copied.string() << "\"\n";
  std::filesystem::permissions(copier, std::filesystem::perms::owner_all);
  const auto player_setting = [&] { return Host().GetINISetting("Player", "10.0.0.5", "", "kvoMusic.ini"); };

  request_.variables["AUTH_USER"] = "Guest";
  Get({{"Frame", "R1C2A"}, {"burn", "1"}});
  Get({{"Frame", "R1C2C"}, {"ClientAction", "player0"}});
  EXPECT_TRUE(Logged("kvoMusic", "CorvaneR1C2A: the site's guest may not copy a playlist's tracks"));
  // The guest's choice works for the running program, as the player is now 0, but nothing reaches
  // the ini file.
  EXPECT_EQ(state_.web.gClientPlayers["10.0.0.5"], 0);
  EXPECT_EQ(player_setting(), "");

  request_.variables["AUTH_USER"] = "admin";
  // Puts the client back on the m3u player, since the guest's request has moved it to player 0 and
  // the copy expected below is of that player's ROCK.m3u.
  state_.web.gClientPlayers["10.0.0.5"] = 1;
  Get({{"Frame", "R1C2A"}, {"burn", "1"}});
  const auto lines = [&] {
    std::ifstream in(copied);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The copier's output may come after the request has returned, so the test first waits for it to
  // appear. It then watches for another 200 milliseconds, during which a late copy from the
  // guest's request would add a line.
  test::Eventually([&] { return !lines().empty(); }, std::chrono::seconds(5), std::chrono::milliseconds(20));
  EXPECT_TRUE(test::Throughout([&] { return lines() == "ROCK.m3u\n"; }, std::chrono::milliseconds(200)))
      << lines();  // the user's copy alone
  Get({{"Frame", "R1C2C"}, {"ClientAction", "player0"}});
  EXPECT_EQ(player_setting(), "0");
}

}  // namespace
}  // namespace kvo::frames
