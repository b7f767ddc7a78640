// The media player that plays in a browser: the commands queued for the
// browser that asked last, the web copy and cache of a playlist, and the
// browser's status reports.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "players/wmp/web_copy.h"
#include "support/eventually.h"
#include "wmp_test_host.h"

namespace kvo {

// A kept entry as a failure shows it.
void PrintTo(const SlotResume::Kept& kept, std::ostream* out) {
  *out << kept.playlist << " item " << kept.position << " " << kept.status << " on " << kept.played_on << " at "
       << kept.place << " s";
}

namespace {

using namespace std::chrono_literals;
using test::WmpTest;
const std::string kNul(1, '\0');

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WmpBrowserTest : public WmpTest {
 protected:
  WmpBrowserTest() : player_(PlayerIn(5, "")) { host_.client_slots[host_.address] = 2; }

  const std::string& Queued() { return host_.commands[{5, 2}]; }

  // The sound files of the web-copy example: C:\Music\A\B.mp3 as a file here.
  std::string MusicFile(const std::string& relative) {
    const std::filesystem::path file = folder_.path() / "music" / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "sound of " << relative;
    return file.string();
  }

  std::filesystem::path Cache() { return folder_.path() / "html/kvoMusic/mp3"; }

  WMP& player_;
};

TEST_F(WmpBrowserTest, EachMemberQueuesItsTextForTheBrowserThatAskedLast) {
  struct Case {
    void (*act)(Player&);
    const char* item;
  };
  const Case cases[] = {
      {[](Player& p) { p.PrevTrack(); }, "player.controls=previous"},
      {[](Player& p) { p.NextTrack(); }, "player.controls=next"},
      {[](Player& p) { p.PlayPlayer(); }, "player.controls=play"},
      {[](Player& p) { p.PausePlayer(); }, "player.controls=pause"},
      {[](Player& p) { p.StopPlayer(); }, "player.controls=stop"},
      {[](Player& p) { p.PlayerMuteToggle(); }, "player.controls=mute"},
      {[](Player& p) { p.PlayPlaylistItem(0); }, "player.playitem=0"},
      {[](Player& p) { p.PlayPlaylistItem(1); }, "player.playitem=0"},
      {[](Player& p) { p.PlayPlaylistItem(3); }, "player.playitem=2"},
  };
  for (const Case& c : cases) {
    host_.commands.clear();
    c.act(player_);
    EXPECT_EQ(Queued(), std::string("Frame.name=hWMP|") + c.item + "|");
  }
  // Commands before the next poll accumulate in order.
  host_.commands.clear();
  player_.PlayPlayer();
  player_.NextTrack();
  EXPECT_EQ(Queued(), "Frame.name=hWMP|player.controls=play|Frame.name=hWMP|player.controls=next|");
  // Members that do nothing queue nothing.
  host_.commands.clear();
  player_.ShufflePlaylist();
  player_.PlayPlaylist();
  player_.LoopPlaylist();
  EXPECT_TRUE(host_.commands.empty());
  // A browser without a client slot gets nothing.
  host_.address = "192.168.1.99";
  player_.PlayPlayer();
  player_.LoadPlayer();
  EXPECT_TRUE(host_.commands.empty());
  EXPECT_TRUE(host_.triggers.empty());
}

TEST_F(WmpBrowserTest, LoadPlayerReplacesTheTriggerAndVolumeFollowsTheReport) {
  player_.LoadPlayer();
  player_.LoadPlayer();
  EXPECT_EQ((host_.triggers[{5, 2}]), "TARGET='hWMP' ACTION='/kvoMusic/kvoMusic.asp',, ,,WMP");

  struct Case {
    const char* reported;
    void (*act)(Player&);
    const char* item;
  };
  // The steps are the browser's to apply to the level it plays at: the
  // reported level is not the base of a step.
  const Case cases[] = {
      {"95", [](Player& p) { p.VolumeUp(); }, "player.volumestep=10"},
      {"5", [](Player& p) { p.VolumeDown(); }, "player.volumestep=-10"},
      {"x", [](Player& p) { p.VolumeUp(); }, "player.volumestep=10"},
      {"40", [](Player& p) { p.SetVolume(150); }, "player.volume=100"},
      {"40", [](Player& p) { p.SetVolume(-20); }, "player.volume=0"},
  };
  for (const Case& c : cases) {
    host_.commands.clear();
    host_.request = {{"sourceURL", "Miles - So What"}, {"volume", c.reported}};
    player_.WMPClient();
    c.act(player_);
    EXPECT_EQ(Queued(), std::string("Frame.name=hWMP|") + c.item + "|") << c.reported;
  }

  // Presses before the browser's next report each count.
  host_.commands.clear();
  player_.VolumeDown();
  player_.VolumeDown();
  player_.VolumeUp();
  EXPECT_EQ(Queued(),
            "Frame.name=hWMP|player.volumestep=-10|Frame.name=hWMP|player.volumestep=-10|"
            "Frame.name=hWMP|player.volumestep=10|");
}

TEST_F(WmpBrowserTest, LoadWritesTheWebCopyCachesOneFileAndLaunchesTheCache) {
  const std::string b = MusicFile("A/B.mp3");
  const std::string x = MusicFile("x.mp3");
  const std::string playlist = host_.WritePlaylist(
      "Mix.m3u", "#EXTM3U\r\n#EXTINF:245,A - B\r\n" + b + "\r\n   \r\n" + x + "\r\nnotes.txt\r\n");
  player_.LoadPlaylist("Mix.m3u");

  const std::string web = ReadFile(folder_.path() / "html/kvoMusic/Playlists/Mix.m3u");
  const std::string key_b = wmp::CacheKey(b);
  const std::string key_x = wmp::CacheKey(x);
  EXPECT_EQ(web, "#EXTM3U\n#EXTINF:245,A - B\nhttp://htpc:8080/kvoMusic/mp3/" + key_b +
                     "/B.mp3\nhttp://htpc:8080/kvoMusic/mp3/" + key_x + "/x.mp3\nnotes.txt\n");
  EXPECT_TRUE(std::filesystem::exists(Cache() / key_b / "B.mp3"));
  EXPECT_FALSE(std::filesystem::exists(Cache() / key_x));  // left to the cache program
  EXPECT_EQ(host_.started, (std::vector<std::string>{folder_.path().string() +
                                                     "/Scripts/kvoMusic/kvoMusicCacheMP3.vbs " + playlist + "|" +
                                                     Cache().string() + "/"}));
  EXPECT_EQ(Queued(), "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/Mix.m3u|");
  EXPECT_EQ(player_.PlaylistName(), "Mix");
  EXPECT_EQ(host_.log.back(), "kvoMusic: WMP 1 LoadPlaylist Mix.m3u: 1 lines that are no sound files are not cached");

  // Control 13 holds the playlist, muted; the dictionary keys by item name.
  media::MediaControl& thirteen = host_.wmp_form.Control(media::WMPForm::kBrowserControl);
  EXPECT_TRUE(thirteen.mute());
  EXPECT_EQ(thirteen.URL(), playlist);

  // The second load copies x.mp3: B.mp3 is cached already.
  player_.LoadPlaylist("Mix.m3u");
  EXPECT_TRUE(std::filesystem::exists(Cache() / key_x / "x.mp3"));
}

// A library whose disk is not there: no track can be played, and the load
// is refused in one line, with no web copy and nothing sent to the page.
// One whose last track is there is loaded: the tracks that cannot be opened
// to be cached are said once, with their number, and the web copy holds them
// all. A list this long is read apart from the host thread, its tracks tried
// there too: the poll that takes it over says so.
TEST_F(WmpBrowserTest, TracksThatCannotBeOpenedAreCountedInOneLine) {
  std::string text = "#EXTM3U\n";
  constexpr int kTracks = 2000;
  for (int i = 0; i < kTracks; ++i) text += "/unmounted/Artist/Album/Track " + std::to_string(i) + ".mp3\n";
  host_.WritePlaylist("Away.m3u", text);
  host_.commands.clear();
  player_.LoadPlaylist("Away.m3u");
  ASSERT_EQ(host_.log.size(), 1u);
  EXPECT_NE(host_.log.front().find("Away.m3u holds nothing to play; nothing was loaded"), std::string::npos)
      << host_.log.front();
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "html/kvoMusic/Playlists/Away.m3u"));
  EXPECT_EQ(Queued(), "");
  host_.log.clear();

  // Its last track is there: it is cached.
  const std::string there = MusicFile("Artist/Album/Last.mp3");
  host_.WritePlaylist("Away.m3u", text + there + "\n");
  player_.LoadPlaylist("Away.m3u");
  const auto said_anything = [&] {
    player_.GetPlayerInfo();
    return std::ranges::any_of(host_.log, [](const std::string& line) { return line.find("Away.m3u") != std::string::npos; });
  };
  ASSERT_TRUE(test::Eventually(said_anything, 10s, 5ms));
  const std::string web = ReadFile(folder_.path() / "html/kvoMusic/Playlists/Away.m3u");
  EXPECT_EQ(std::count(web.begin(), web.end(), '\n'), kTracks + 2);
  EXPECT_TRUE(test::Eventually([&] { return std::filesystem::exists(Cache() / *wmp::CachedName(there)); }, 10s, 5ms));
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(Cache()), {}), 2) << "its folder and it";
  std::vector<std::string> said;
  for (const std::string& line : host_.log) {
    if (line.find("Away.m3u") != std::string::npos || line.find("Track ") != std::string::npos) said.push_back(line);
  }
  ASSERT_EQ(said.size(), 1u) << said.front() << "\n"
                             << said.back();
  EXPECT_TRUE(said.front().starts_with("kvoMusic: WMP 1 LoadPlaylist Away.m3u: 2000 sound files could not be opened ("))
      << said.front();
}

// The album picker's Add, Next and Play: the track goes into the browser's
// playlist at the end, after the item the browser plays, or at the top
// (played at once); the sound file is cached for it, the web copy holds the
// same items, and the polls keep naming the item the browser reports.
TEST_F(WmpBrowserTest, PickerEditsReachTheBrowserAndThePollFollowsItsPlaylist) {
  const std::string so_what = MusicFile("Miles/Kind of Blue/So What.mp3");
  const std::string blue = MusicFile("Miles/Kind of Blue/Blue in Green.mp3");
  host_.WritePlaylist("jazz.m3u", "#EXTM3U\n#EXTINF:100,Miles - So What\n" + so_what +
                                      "\n#EXTINF:200,Miles - Blue in Green\n" + blue + "\n");
  player_.LoadPlaylist("jazz.m3u");
  host_.request = {{"status", "y"}, {"sourceURL", "Miles - Blue in Green"}, {"playState", "3"}, {"count", "200"}};
  player_.WMPClient();
  ASSERT_EQ(Poll(player_), "playing" + kNul + "1" + kNul + "200");
  host_.commands.clear();

  const std::string solea = MusicFile("Miles/Sketches/Solea.mp3");
  const std::string saeta = MusicFile("Miles/Sketches/Saeta.mp3");
  const std::string pan = MusicFile("Miles/Sketches/Pan Piper.mp3");
  const auto address = [](const std::string& file, const std::string& name) {
    return "http://htpc:8080/kvoMusic/mp3/" + wmp::CacheKey(file) + "/" + name;
  };
  player_.PlaylistAddBottom(solea);
  player_.PlaylistAddNext(saeta);
  player_.PlaylistAddTop(pan);
  EXPECT_EQ(Queued(), "Frame.name=hWMP|player.insertitem=2," + address(solea, "Solea.mp3") + "|" +
                          "Frame.name=hWMP|player.insertitem=2," + address(saeta, "Saeta.mp3") + "|" +
                          "Frame.name=hWMP|player.insertitem=0," + address(pan, "Pan%20Piper.mp3") + "|" +
                          "Frame.name=hWMP|player.playitem=0|");
  for (const std::string& file : {solea, saeta, pan}) {
    const std::string name = std::filesystem::path(file).filename().string();
    EXPECT_TRUE(std::filesystem::exists(Cache() / wmp::CacheKey(file) / name)) << name;
  }
  const std::filesystem::path web_copy = folder_.path() / "html/kvoMusic/Playlists/jazz.m3u";
  EXPECT_EQ(ReadFile(web_copy), "#EXTM3U\n#EXTINF:0,Pan Piper\n" + address(pan, "Pan%20Piper.mp3") +
                                    "\n#EXTINF:100,Miles - So What\n" + address(so_what, "So%20What.mp3") +
                                    "\n#EXTINF:200,Miles - Blue in Green\n" + address(blue, "Blue%20in%20Green.mp3") +
                                    "\n#EXTINF:0,Saeta\n" + address(saeta, "Saeta.mp3") + "\n#EXTINF:0,Solea\n" +
                                    address(solea, "Solea.mp3") + "\n");

  // The browser has not applied the edits yet: the poll names the track put
  // at the top, which the house started; then the browser plays it.
  EXPECT_EQ(Poll(player_), "playing" + kNul + "0" + kNul + "0");
  host_.request["sourceURL"] = "Pan Piper";
  host_.request["count"] = "61";
  player_.WMPClient();
  EXPECT_EQ(Poll(player_), "playing" + kNul + "0" + kNul + "61");
  const std::vector<std::string> current = Split(player_.GetCurrentStatus().AsString(), kNul);
  ASSERT_GE(current.size(), 7u);
  EXPECT_EQ(current[4], "Miles");
  EXPECT_EQ(current[5], "Sketches");
  EXPECT_EQ(current[6], "Pan Piper");

  // A new page of the browser is sent the playlist as edited, not the file,
  // and goes on with the item the page before played.
  host_.commands.clear();
  player_.BrowserPageGone();
  host_.request = {{"status", "y"}, {"playState", "0"}};
  host_.request_playlist = {5, "jazz", ".m3u"};
  player_.WMPClient();
  EXPECT_EQ(Queued(),
            "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/jazz.m3u|Frame.name=hWMP|player.playitem=0|");
  EXPECT_EQ(ReadFile(web_copy).find("#EXTM3U\n#EXTINF:0,Pan Piper\n"), 0u);

  // A file the browser cannot play is not added.
  host_.commands.clear();
  player_.PlaylistAddBottom("/music/notes.txt");
  EXPECT_EQ(Queued(), "");
}

// A page that takes the browser's player over (a reload, a new tab) goes on
// where the browser's page before it was: its item, its place, paused where
// it was paused; after a page stopped (or at the end of its list) it stands
// on the item, stopped, so that nothing sounds; a playlist other than the
// one it played is not taken for it. Another
// browser's new page leaves this browser's report standing.
TEST_F(WmpBrowserTest, ANewPageGoesOnWhereThePageBeforeWas) {
  host_.WritePlaylist("jazz.m3u", test::kJazz);
  host_.WritePlaylist("blues.m3u", test::kJazz);
  player_.LoadPlaylist("jazz.m3u");
  const std::string url = "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/jazz.m3u|";
  struct Case {
    const char* state;
    const char* position;
    const char* reopened;  // the playlist the new page's record names
    std::string sent;
  };
  const Case cases[] = {
      {"3", "42.66", "jazz", url + "Frame.name=hWMP|player.playitem=1|Frame.name=hWMP|player.position=42.7|"},
      {"2", "7", "jazz",
       url + "Frame.name=hWMP|player.playitem=1|Frame.name=hWMP|player.position=7.0|Frame.name=hWMP|player.controls=pause|"},
      {"3", "", "jazz", url + "Frame.name=hWMP|player.playitem=1|"},
      {"1", "12", "jazz", url + "Frame.name=hWMP|player.playitem=1|Frame.name=hWMP|player.controls=stop|"},
      {"8", "12", "jazz", url + "Frame.name=hWMP|player.playitem=1|Frame.name=hWMP|player.controls=stop|"},
      {"3", "12", "blues", "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/blues.m3u|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " at " + c.position + ", reopened with " + c.reopened);
    player_.LoadPlaylist("jazz.m3u");
    host_.request = {{"status", "y"}, {"sourceURL", "Miles - Blue in Green"}, {"playState", c.state}, {"count", "200"}, {"position", c.position}};
    player_.WMPClient();
    player_.BrowserPageGone();
    EXPECT_EQ(Poll(player_), "unloaded" + kNul + "-1" + kNul + "0");
    host_.commands.clear();
    host_.request = {{"status", "y"}, {"playState", "0"}};
    host_.request_playlist = {5, c.reopened, ".m3u"};
    player_.WMPClient();
    EXPECT_EQ(Queued(), c.sent);
    // The new page plays a while: the place it was sent is done with.
    host_.request = {{"status", "y"}, {"sourceURL", "Miles - So What"}, {"playState", "3"}, {"count", "100"}};
    for (int report = 0; report < 5; ++report) player_.WMPClient();
  }

  // Another browser is sent a page: this browser's report holds.
  player_.LoadPlaylist("jazz.m3u");
  host_.request = {{"status", "y"}, {"sourceURL", "Miles - Blue in Green"}, {"playState", "3"}, {"count", "200"}};
  player_.WMPClient();
  host_.address = "192.168.1.7";
  player_.BrowserPageGone();
  EXPECT_EQ(Poll(player_), "playing" + kNul + "1" + kNul + "200");
}

// A page that leaves says where it was as it went: its word, not its last
// report (up to a second old), is where the next page goes on (a page at the
// end of its list stands there; one that played goes on from the place it
// had). A transport command given before the next page came is what that
// page does; a page that went while it played, and nothing since, is told.
TEST_F(WmpBrowserTest, APageThatLeavesSaysWhereItWasAndTheNextPageDoesWhatWasGivenMeanwhile) {
  host_.WritePlaylist("jazz.m3u", test::kJazz);
  host_.request_playlist = {5, "jazz", ".m3u"};
  player_.LoadPlaylist("jazz.m3u");
  const std::string url = "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/jazz.m3u|";
  const std::string all_blues = url + "Frame.name=hWMP|player.playitem=2|";
  const auto leaves = [&](const char* state, const char* position) {
    host_.request = {{"status", "y"}, {"sourceURL", "Miles - All Blues"}, {"playState", "3"}, {"count", "200"}, {"position", "198.4"}};
    player_.WMPClient();
    host_.request = {{"sourceURL", "Miles - All Blues"}, {"playState", state}, {"count", "200"}, {"position", position}};
    player_.BrowserPageLeft();
  };
  const auto newPage = [&] {
    host_.commands.clear();
    host_.request = {{"status", "y"}, {"playState", "0"}};
    player_.WMPClient();
    return Queued();
  };
  leaves("8", "200");
  EXPECT_FALSE(player_.LeftPlaying(host_.address));
  EXPECT_EQ(newPage(), all_blues + "Frame.name=hWMP|player.controls=stop|") << "the list's end, not 198.4 s";

  leaves("3", "199.5");
  EXPECT_TRUE(player_.LeftPlaying(host_.address));
  EXPECT_FALSE(player_.LeftPlaying("192.168.1.7"));
  player_.PausePlayer();
  EXPECT_FALSE(player_.LeftPlaying(host_.address));
  EXPECT_EQ(newPage(), all_blues + "Frame.name=hWMP|player.position=199.5|Frame.name=hWMP|player.controls=pause|");

  leaves("3", "50");
  player_.PausePlayer();
  player_.PlayPlayer();
  EXPECT_EQ(newPage(), all_blues + "Frame.name=hWMP|player.position=50.0|");
  leaves("2", "50");
  player_.StopPlayer();
  EXPECT_EQ(newPage(), all_blues + "Frame.name=hWMP|player.controls=stop|");
}

// A page sent the place of the page before and gone before it got there
// (closed within a second or two, still on its way) leaves that place for
// the page after it; once a page was heard at the place or past it (in a
// later item), or has reported a while, the place it reports is the one kept.
TEST_F(WmpBrowserTest, APageGoneBeforeItReachedThePlaceLeavesItForTheNext) {
  host_.WritePlaylist("jazz.m3u", test::kJazz);
  host_.request_playlist = {5, "jazz", ".m3u"};
  const std::string url = "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/jazz.m3u|";
  const auto report = [&](const char* media, const char* state, const char* position) {
    host_.request = {{"status", "y"}, {"sourceURL", media}, {"playState", state}, {"count", "200"}, {"position", position}};
    player_.WMPClient();
  };
  // A new page: its first report, with nothing loaded, is sent the list and the place.
  const auto newPage = [&] {
    host_.commands.clear();
    host_.request = {{"status", "y"}, {"playState", "0"}};
    player_.WMPClient();
    return Queued();
  };
  const std::string at42 = url + "Frame.name=hWMP|player.playitem=1|Frame.name=hWMP|player.position=42.7|";
  player_.LoadPlaylist("jazz.m3u");
  report("Miles - Blue in Green", "3", "42.66");
  player_.BrowserPageGone();

  EXPECT_EQ(newPage(), at42);
  report("Miles - So What", "9", "0");  // on its way: the list loaded, the item not yet
  player_.BrowserPageGone();
  EXPECT_EQ(newPage(), at42) << "gone on its way";

  report("Miles - All Blues", "3", "0.4");  // played on past the place, into the next item
  player_.BrowserPageGone();
  EXPECT_EQ(newPage(), url + "Frame.name=hWMP|player.playitem=2|Frame.name=hWMP|player.position=0.4|")
      << "gone on past the place";

  report("Miles - Blue in Green", "3", "41.9");  // at the place
  report("Miles - All Blues", "3", "3");         // the user moved on
  player_.BrowserPageGone();
  EXPECT_EQ(newPage(), url + "Frame.name=hWMP|player.playitem=2|Frame.name=hWMP|player.position=3.0|");

  for (int i = 0; i < 5; ++i) report("Miles - So What", "3", "1");  // never at the place, a while
  player_.BrowserPageGone();
  EXPECT_EQ(newPage(), url + "Frame.name=hWMP|player.playitem=0|Frame.name=hWMP|player.position=1.0|");
}

// The house knows the item it starts in the browser's page from the moment
// it starts it, before the page reports it: a Next shows the next item at the
// next poll, and the page's reports of the item it was on keep it until it
// reports that item; a page that moves on by itself is followed; the album
// picker's Next right after a load goes after the first item; a page gone
// before it got to the item leaves that item, from its start, to the next.
TEST_F(WmpBrowserTest, TheHouseKnowsTheItemItStartsInThePage) {
  const std::string so_what = MusicFile("Miles/Kind of Blue/So What.mp3");
  const std::string blue = MusicFile("Miles/Kind of Blue/Blue in Green.mp3");
  const std::string all_blues = MusicFile("Miles/Kind of Blue/All Blues.mp3");
  host_.WritePlaylist("jazz.m3u", "#EXTM3U\n#EXTINF:100,Miles - So What\n" + so_what +
                                      "\n#EXTINF:200,Miles - Blue in Green\n" + blue +
                                      "\n#EXTINF:300,Miles - All Blues\n" + all_blues + "\n");
  host_.request_playlist = {5, "jazz", ".m3u"};
  const auto report = [&](const char* media, const char* count = "7") {
    host_.request = {{"status", "y"}, {"sourceURL", media}, {"playState", "3"}, {"count", count}, {"position", "30"}};
    player_.WMPClient();
  };
  player_.LoadPlaylist("jazz.m3u");
  report("Miles - So What");
  EXPECT_EQ(Poll(player_), "playing" + kNul + "0" + kNul + "7");

  player_.NextTrack();
  EXPECT_EQ(Poll(player_), "playing" + kNul + "1" + kNul + "200") << "before the page reports it";
  report("Miles - So What");
  EXPECT_EQ(Poll(player_), "playing" + kNul + "1" + kNul + "200") << "the page has not got the Next yet";
  report("Miles - Blue in Green", "199");
  EXPECT_EQ(Poll(player_), "playing" + kNul + "1" + kNul + "199");

  player_.NextTrack();
  report("Miles - So What");  // the page moved elsewhere by itself
  EXPECT_EQ(Poll(player_), "playing" + kNul + "0" + kNul + "7");

  player_.NextTrack();
  host_.commands.clear();
  player_.BrowserPageGone();
  host_.request = {{"status", "y"}, {"playState", "0"}};
  player_.WMPClient();
  EXPECT_EQ(Queued(),
            "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/jazz.m3u|Frame.name=hWMP|player.playitem=1|")
      << "the item it was sent, from its start";

  // A playlist chosen while the page plays another; the picker's Next
  // before the page reports the new one goes after its first item.
  report("Other - Song");
  player_.LoadPlaylist("jazz.m3u");
  host_.commands.clear();
  const std::string saeta = MusicFile("Miles/Sketches/Saeta.mp3");
  player_.PlaylistAddNext(saeta);
  EXPECT_EQ(Queued(), "Frame.name=hWMP|player.insertitem=1,http://htpc:8080/kvoMusic/mp3/" + wmp::CacheKey(saeta) +
                          "/Saeta.mp3|");
}

// The first page of this program's run that is sent the playlist the slot
// was kept on goes on where the slot was kept: its item and place, paused or
// stopped as it was (nothing sounds that was not playing); a page gone before
// it got there leaves that for the next. A page that goes keeps its place
// with the slot's entry, as does the player's end while a page plays. An
// entry of this run, or of another playlist, gives nothing.
TEST_F(WmpBrowserTest, TheFirstPageOfARunGoesOnWhereTheSlotWasKept) {
  host_.WritePlaylist("jazz.m3u", test::kJazz);
  host_.WritePlaylist("blues.m3u", test::kJazz);
  const std::string url = "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/jazz.m3u|";
  const std::string item = url + "Frame.name=hWMP|player.playitem=1|";
  struct Case {
    const char* status;
    std::uint32_t played_on;
    const char* playlist;
    std::string sent;
  };
  const Case cases[] = {
      {"playing", SlotResume::kEarlierRun, "jazz", item + "Frame.name=hWMP|player.position=42.5|"},
      {"paused", SlotResume::kEarlierRun, "jazz",
       item + "Frame.name=hWMP|player.position=42.5|Frame.name=hWMP|player.controls=pause|"},
      {"stopped", SlotResume::kEarlierRun, "jazz", item + "Frame.name=hWMP|player.controls=stop|"},
      {"playing", 1, "jazz", url},
      {"playing", SlotResume::kEarlierRun, "blues", "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/blues.m3u|"},
  };
  int slot = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.playlist);
    WMP& player = PlayerIn(slot, "");
    host_.kept.entry = SlotResume::Kept{"jazz.m3u", 1, c.status, c.played_on, 42.5};
    host_.request_playlist = {static_cast<std::int16_t>(slot), c.playlist, ".m3u"};
    host_.request = {{"status", "y"}, {"playState", "0"}};
    player.WMPClient();
    EXPECT_EQ((host_.commands[{static_cast<std::int16_t>(slot), 2}]), c.sent);
    ++slot;
  }

  WMP& player = PlayerIn(slot, "");
  const auto page = [&](std::map<std::string, std::string> report) {
    host_.commands.clear();
    host_.request = std::move(report);
    host_.request["status"] = "y";
    player.WMPClient();
    return host_.commands[{static_cast<std::int16_t>(slot), 2}];
  };
  host_.kept.entry = SlotResume::Kept{"jazz.m3u", 1, "playing", SlotResume::kEarlierRun, 42.5};
  host_.request_playlist = {static_cast<std::int16_t>(slot), "jazz", ".m3u"};
  const std::string at42 = item + "Frame.name=hWMP|player.position=42.5|";
  EXPECT_EQ(page({{"playState", "0"}}), at42);
  page({{"sourceURL", "Miles - So What"}, {"playState", "3"}, {"position", "0.5"}});  // on its way
  player.BrowserPageGone();
  EXPECT_EQ(page({{"playState", "0"}}), at42) << "gone on its way";
  page({{"sourceURL", "Miles - Blue in Green"}, {"playState", "3"}, {"position", "50"}});
  player.BrowserPageGone();
  EXPECT_EQ(host_.kept.entry->place, 50) << "the place of the page that went";
  page({{"sourceURL", "Miles - Blue in Green"}, {"playState", "3"}, {"position", "61"}});
  PlayerIn(slot, "/usr/bin/wmplayer");
  EXPECT_EQ(host_.kept.entry->place, 61) << "the place as the player ends";
}

// A page that went on by itself into the next item and went before it
// reported it (its navigation cut that report off) names that item in its
// word as it goes: the slot's kept entry moves to that item and its place,
// and stays there as the slot is polled and paused, so that the program's
// next run comes back there and not on the item before.
TEST_F(WmpBrowserTest, APageLeavesTheItemItsLastReportDidNotNameWithTheSlot) {
  host_.WritePlaylist("jazz.m3u", test::kJazz);
  host_.request_playlist = {5, "jazz", ".m3u"};
  slots_.ComeBack(5, PlayerType::WMP);
  Player& slot = Door(5);
  slot.LoadPlaylist("jazz.m3u");
  host_.request = {{"status", "y"}, {"sourceURL", "Miles - So What"}, {"playState", "3"}, {"count", "100"}, {"position", "99.2"}};
  player_.WMPClient();
  Poll(slot);
  EXPECT_EQ(host_.kept.entry, (SlotResume::Kept{"jazz.m3u", 0, "playing", 1}));
  host_.request = {{"sourceURL", "Miles - Blue in Green"}, {"playState", "3"}, {"count", "200"}, {"position", "2.5"}};
  player_.BrowserPageLeft();
  const SlotResume::Kept left{"jazz.m3u", 1, "playing", 1, 2.5};
  EXPECT_EQ(host_.kept.entry, left);
  Poll(slot);
  EXPECT_EQ(host_.kept.entry, left);
  slot.PausePlayer();  // the last page that played went
  EXPECT_EQ(host_.kept.entry, (SlotResume::Kept{"jazz.m3u", 1, "paused", 1, 2.5}));
}

TEST_F(WmpBrowserTest, CacheNamesKeepTwoAlbumsApartAndRefuseUnsafeNames) {
  EXPECT_NE(wmp::CachedName("/m/One/01 Intro.mp3"), wmp::CachedName("/m/Two/01 Intro.mp3"));
  EXPECT_EQ(wmp::CachedName("/m/One/01 Intro.MP3"), wmp::CacheKey("/m/One/01 Intro.MP3") + "/01 Intro.MP3");
  EXPECT_EQ(wmp::CachedName("C:\\Music\\A\\B.flac"), wmp::CacheKey("C:\\Music\\A\\B.flac") + "/B.flac");
  for (const char* refused : {"/m/notes.txt", "/m/a\x01.mp3", "/m/", "cover.jpg"}) {
    EXPECT_FALSE(wmp::CachedName(refused)) << refused;
  }
  // A missing playlist: no web copy, nothing launched, nothing sent, and
  // one line says why.
  host_.log.clear();
  host_.commands.clear();
  player_.LoadPlaylist("Missing.m3u");
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "html/kvoMusic/Playlists/Missing.m3u"));
  EXPECT_TRUE(host_.started.empty());
  EXPECT_EQ(Queued(), "");
  ASSERT_EQ(host_.log.size(), 1u);
  EXPECT_NE(host_.log.front().find("Missing.m3u is missing; nothing was loaded"), std::string::npos) << host_.log.front();
  // A root-relative address without web server address (to a new page:
  // the page before was on its way to the list).
  host_.settings.gHSIP.clear();
  host_.commands.clear();
  player_.BrowserPageGone();
  host_.WritePlaylist("Found.m3u", test::kJazz);
  player_.LoadPlaylist("Found.m3u");
  EXPECT_EQ(Queued(), "Frame.name=hWMP|player.url=/kvoMusic/Playlists/Found.m3u|");
}

TEST_F(WmpBrowserTest, ReportsGiveSlotsReloadThePlaylistAndFeedThePoll) {
  host_.client_slots.clear();
  host_.client_count = 2;
  host_.request_playlist = {5, "Jazz", ".m3u"};
  host_.WritePlaylist("jazz.m3u", test::kJazz);

  // A report without "y" gives no slot; the reload goes on.
  host_.request = {{"status", "n"}, {"playState", "10"}, {"volume", "50"}};
  player_.WMPClient();
  EXPECT_TRUE(host_.client_slots.empty());
  EXPECT_EQ(host_.offered, (std::vector<std::string>{"LoadPlaylist(5" + kNul + "jazz.m3u)", "ShufflePlaylist(5)",
                                                     "PlayPlaylist(5)"}));
  EXPECT_EQ(player_.PlaylistName(), "jazz");

  // The first "y" report gets slot 2; the second changes nothing, and within
  // ten seconds the playlist is not sent again.
  host_.offered.clear();
  host_.request["status"] = "y";
  player_.WMPClient();
  player_.WMPClient();
  EXPECT_EQ(host_.client_slots, (std::map<std::string, std::int32_t>{{host_.address, 2}}));
  EXPECT_EQ(host_.client_count, 3);
  EXPECT_TRUE(host_.offered.empty());

  // The browser plays the second item (named by its #EXTINF title).
  host_.request = {{"status", "y"}, {"sourceURL", "Miles - Blue in Green"}, {"playState", "3"}, {"count", "199.6"}, {"volume", "70"}};
  player_.WMPClient();
  EXPECT_EQ(Poll(player_), "playing" + kNul + "1" + kNul + "200");
  EXPECT_EQ(host_.published.back().volume, 70);
  EXPECT_EQ(player_.GetCurrentVolume(), "70");
  // A three-part name reduces to the key; an unknown one is unloaded.
  host_.request["sourceURL"] = "Jazz - Miles - So What";
  player_.WMPClient();
  EXPECT_EQ(Poll(player_), "playing" + kNul + "0" + kNul + "200");  // the duration did not change
  host_.request["sourceURL"] = "Someone - Else";
  player_.WMPClient();
  EXPECT_EQ(Poll(player_), "unloaded" + kNul + "-1" + kNul + "0");
}

// A browser's report is outside input: numbers beyond any whole number end
// that poll with the overflow error in the log, never a wrapped value.
TEST_F(WmpBrowserTest, AReportBeyondTheWholeNumbersIsAnOverflowNotAValue) {
  host_.WritePlaylist("jazz.m3u", test::kJazz);
  player_.LoadPlaylist("jazz.m3u");
  host_.request = {{"status", "y"}, {"sourceURL", "Miles - Blue in Green"}, {"playState", "3"}, {"count", "199.6"}, {"volume", "70"}};
  player_.WMPClient();
  ASSERT_EQ(Poll(player_), "playing" + kNul + "1" + kNul + "200");
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"volume", "1e999"}, {"volume", "3e9"}, {"count", "1e300"}}) {
    SCOPED_TRACE(key + "=" + value);
    host_.log.clear();
    auto report = host_.request;
    report[key] = value;
    host_.request = report;
    player_.WMPClient();
    Poll(player_);
    EXPECT_EQ(host_.published.back().volume, 70);
    bool overflow_logged = false;
    for (const std::string& line : host_.log) overflow_logged = overflow_logged || line.find("Overflow") != std::string::npos;
    EXPECT_TRUE(overflow_logged) << ::testing::PrintToString(host_.log);
    host_.request[key] = key == "volume" ? "70" : "199.6";
  }
}

TEST_F(WmpBrowserTest, NoPlaylistNameOrARefusingHookLoadsNothing) {
  host_.request = {{"status", "y"}};
  host_.request_playlist = {5, "", ".m3u"};
  player_.WMPClient();
  EXPECT_TRUE(host_.offered.empty());

  host_.request_playlist = {5, "Jazz.m3u", ".m3u"};  // the type is removed before the name is lowered
  host_.refused_hooks = {"LoadPlaylist"};
  player_.WMPClient();
  EXPECT_EQ(host_.offered, (std::vector<std::string>{"LoadPlaylist(5" + kNul + "jazz.m3u)"}));
  EXPECT_TRUE(host_.commands.empty());
  EXPECT_EQ(player_.PlaylistName(), "");
}

// A page's request for its list passes the slot's door as one load, its
// hook first: given while a long list is read, it waits for that list and
// what was given for it, then answers that page, also when another browser
// asked since.
TEST_F(WmpBrowserTest, APagesRequestForItsListWaitsInTheSlotsDoor) {
  Player& slot = Door(5);
  host_.WritePlaylist("All.m3u", test::LongPlaylist(3000));
  host_.WritePlaylist("jazz.m3u", test::kJazz);
  slot.LoadPlaylist("All.m3u");
  slot.PausePlayer();
  host_.request = {{"status", "y"}, {"playState", "0"}};
  host_.request_playlist = {5, "jazz", ".m3u"};
  player_.WMPClient();
  EXPECT_TRUE(host_.offered.empty()) << "its hook waits for the list read before it";
  host_.address = "192.168.1.7";  // another browser asks meanwhile
  host_.client_slots[host_.address] = 1;
  host_.request.clear();
  EXPECT_TRUE(test::Eventually(
      [&] {
        Poll(slot);
        return player_.PlaylistName() == "jazz";
      },
      10s, 5ms));
  EXPECT_EQ(host_.offered, (std::vector<std::string>{"LoadPlaylist(5" + kNul + "jazz.m3u)", "ShufflePlaylist(5)",
                                                     "PlayPlaylist(5)"}));
  const std::string jazz = "player.url=http://htpc:8080/kvoMusic/Playlists/jazz.m3u|";
  EXPECT_NE(Queued().find(jazz), std::string::npos) << Queued();
  EXPECT_EQ((host_.commands[{5, 1}]).find(jazz), std::string::npos) << host_.commands[{5, 1}];
}

TEST_F(WmpBrowserTest, APlaylistChosenBeforeTheBrowserHadASlotIsSentAtItsFirstReport) {
  // The playlist is chosen while the browser has no client slot yet: its
  // commands are dropped.
  host_.client_slots.clear();
  host_.client_count = 0;
  host_.WritePlaylist("Jazz.m3u", test::kJazz);
  player_.LoadPlaylist("Jazz.m3u");
  EXPECT_TRUE(host_.commands.empty());

  // The first report, with nothing playing: the request's record is empty
  // (no item plays), so the browser is sent the playlist the player holds.
  host_.request_playlist = {5, "", ".m3u"};
  host_.request = {{"status", "y"}, {"playState", "10"}, {"volume", "50"}};
  player_.WMPClient();
  EXPECT_EQ(host_.offered, (std::vector<std::string>{"LoadPlaylist(5" + kNul + "Jazz.m3u)", "ShufflePlaylist(5)",
                                                     "PlayPlaylist(5)"}));
  EXPECT_EQ((host_.commands[{5, 0}]), "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/Jazz.m3u|");
  EXPECT_EQ(player_.PlaylistName(), "Jazz");

  // A record that names a playlist still wins over the one the player holds.
  host_.WritePlaylist("blues.m3u", test::kJazz);
  host_.commands.clear();
  host_.address = "192.168.1.7";
  host_.request_playlist = {5, "Blues", ".m3u"};
  player_.WMPClient();
  EXPECT_EQ((host_.commands[{5, 1}]), "Frame.name=hWMP|player.url=http://htpc:8080/kvoMusic/Playlists/blues.m3u|");
}

}  // namespace
}  // namespace kvo
