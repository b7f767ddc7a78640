#include "frame_fixture.h"
#include "platform/db/record_set.h"

namespace kvo::frames {
namespace {

class PlaylistFramesTest : public FrameFixture {
 protected:
  PlaylistFramesTest() {
    const auto folder = home_ / "m3u";
    std::filesystem::create_directories(folder);
    for (const char* name : {"ROCK.m3u", "A Very Long Playlist Name That Goes On.m3u", "It's <Jazz>.m3u"}) {
      std::ofstream(folder / name) << "#EXTM3U\n";
    }
    state_.settings.PlaylistPath2 = folder.string() + "/";
    state_.settings.gBrowserPlaylists = db::RecordSet({{"Filename", db::FieldType::kText, 255}, {"type", db::FieldType::kText, 255}});
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"Rock", "m3u"}, {"A Very Long Playlist Name That Goes On", "m3u"}, {"It's <Jazz>", "m3u"}, {"Mix", "pla"}}) {
      state_.settings.gBrowserPlaylists.Append({db::Value(name), db::Value(type)});
    }
    m3u_->playlist = Record({"", "Start of Playlist", "/m3u/ROCK.m3u", "ROCK.m3u", "1", "", "", "", "", "0", "0", "",
                             ""});
  }

  // A playlist record of the given items {artist, album, track}.
  static std::string Items(const std::vector<std::array<std::string, 3>>& items) {
    std::string text = Record({"", "Start of Playlist", "/m3u/x.m3u", "x.m3u", "1", "", "", "", "", "", "", "", ""});
    for (const auto& [artist, album, track] : items) {
      text += std::string(1, '\0') + "0" + '\0' + "1" + '\0' + artist + '\0' + album + '\0' + track;
    }
    return text + std::string(1, '\0') + "End of Playlist";
  }
};

TEST_F(PlaylistFramesTest, DropDownOffersThePlayersKindWithTheLoadedOneSelected) {
  const std::string page = Get({{"Frame", "R1C2A"}});
  const auto start = page.find("<select");
  EXPECT_EQ(page.substr(start, page.find("</select>") - start),
            "<select class='formdropdown' name='pla' size='1' onChange='submit()'>"
            "<option value=' '> </option>"
            "<option value='A Very Long Playlist Name That'>A Very Long Playlist Name That</option>"
            "<option value='It&#39;s &lt;Jazz&gt;'>It&#39;s &lt;Jazz&gt;</option>"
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
  };
  const Case cases[] = {
      {"Rock", "", true, {"LoadPlaylist Rock.m3u", "ShufflePlaylist", "PlayPlaylist"}},
      {"Rock", "", false, {"LoadPlaylist Rock.m3u", "PlayPlaylist"}},
      {"A Very Long Playlist Name That", "", false, {"LoadPlaylist A Very Long Playlist Name That Goes On.m3u", "PlayPlaylist"}},
      {"A Very Long Playlist Name Thax", "", false, {}},
      {"../etc/passwd", "", false, {}},
      {"Rock", "function LoadPlaylist(p) return p ~= '1\\0Rock.m3u' end", false, {}},
      {"Rock",
       "function LoadPlaylist(p) return p == '1\\0Rock.m3u' end function ShufflePlaylist(p) return false end "
       "function PlayPlaylist(p) return p == '1' end",
       true,
       {"LoadPlaylist Rock.m3u", "PlayPlaylist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pla + " " + c.script);
    if (c.script.empty()) {
      state_.settings.gScriptEnable = false;
    } else {
      UseScript(c.script);
    }
    state_.settings.gAutoShuffle = c.shuffle;
    m3u_->calls.clear();
    EXPECT_EQ(Get({{"Frame", "R1C2A"}, {"pla", c.pla}}), "");
    EXPECT_EQ(m3u_->calls, c.calls);
  }
  EXPECT_TRUE(LoggedStarting("kvoMusic", "CorvaneR1C2A no playlist file begins with A Very Long"));
  EXPECT_TRUE(Logged("kvoMusic", "CorvaneR1C2A refused the playlist name ../etc/passwd"));
}

TEST_F(PlaylistFramesTest, PlayItems) {
  m3u_->playlist = Items({{"The Beatles", "Abbey Road", "Abbey Road"},
                          {"Band", "Album", "It's On"},
                          {"Band", "Album", "It's On"},
                          {"X", std::string(100, 'a'), "t"}});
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
  EXPECT_TRUE(LoggedStarting("kvoMusic", "CorvaneR2A 0, Length=18, Index=two"));
}

TEST_F(PlaylistFramesTest, JukeboxPlaylistFormsGoBack) {
  for (const auto& query : std::vector<std::map<std::string, std::string>>{
           {{"Frame", "Playlist"}, {"ClientAction", "3"}, {"Play", "x"}},
           {{"Frame", "Playlist"}, {"ClientAction", "3"}, {"Delete", "Delete"}, {"Play", "x"}},
           {{"Frame", "Playlist"}, {"ClientAction", "3a"}, {"Play", "x"}},
           {{"Frame", "Playlist"}, {"ClientAction", "3"}}}) {
    EXPECT_EQ(Get(query), "<body onload=\"javascript:history.back()\">");
  }
}

}  // namespace
}  // namespace kvo::frames
