#include "setup/setup_form.h"

#include <sys/stat.h>

#include <functional>
#include <set>
#include <string_view>

#include "map_fields.h"
#include "runtime/settings/screen_layout.h"
#include "settings_fixture.h"
#include "setup/control_table.h"
#include "setup/setup_session.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/permission_override.h"

namespace kvo::setup {
namespace {

class RecordingServices : public SetupServices {
 public:
  void ReinitializeSettings() noexcept override { ++reinitialized; }
  int reinitialized = 0;
};

class SetupFormTest : public runtime::SettingsFixture {
 protected:
  // The window opens in a plug-in that has read its settings.
  SetupForm& Form() {
    if (!form_) form_ = std::make_unique<SetupForm>(Started(), services_);
    return *form_;
  }
  runtime::RuntimeState& Started() {
    if (!started_) runtime::GetScreenSettings(State());
    started_ = true;
    return State();
  }
  SetupForm& Loaded() {
    Form().Load();
    return Form();
  }
  std::string Stored(const std::string& key) {
    return Host().GetINISetting("Corvane", key, "<missing>", "kvoMusic.ini");
  }
  std::string Value(const std::string& name) { return Form().At(name).value; }

  RecordingServices services_;
  std::unique_ptr<SetupForm> form_;
  bool started_ = false;
};

TEST_F(SetupFormTest, AnEmptyStoreShowsTheDefaultsAndUpdateWritesEveryKey) {
  SetupForm& form = Loaded();
  ASSERT_TRUE(form.IsLoaded());
  const std::pair<const char*, std::string> shown[] = {
      {"aPollForStateChangeTime", "5"},
      {"agServer", "localhost"},
      {"aTci", "ffffff"},
      {"aTcb", "#aa45ff"},
      {"aPixelWidth", "480"},
      {"aAutoShuffle", "1"},
      {"aBurn", "0"},
      {"aArtistThreshold", "1"},
      {"aRandomizePlaylist", "1"},
      {"aPlaylistOption", "0"},
      {"aTTFDevice0", "z9"},
      {"aTTFDevice15", "z64"},
      {"aVRButton0", ""},
      {"aIP0", "Default"},
      {"aIPSize3", "0"},
      {"aDefaultPlayer", "CDJ"},
      {"aHSDrive", runtime::HostFolderDrive(Home())},
      {"aLibraryDatabase", Home() + "/Data/kvoMusic/kvoMusic.mdb"},
      {"aPlayerTypeCount0", "0"},
  };
  for (const auto& [name, value] : shown) EXPECT_EQ(Value(name), value) << name;
  EXPECT_EQ(form.At("lblVer").caption, "Version 1.11.58");
  EXPECT_EQ(form.At("aHouseCodelLabel").caption, "House Code ");
  EXPECT_TRUE(form.At("aCreateHouseCode").enabled);
  EXPECT_FALSE(form.At("aSearch").enabled);
  EXPECT_FALSE(form.At("aIP0").enabled);
  EXPECT_FALSE(form.At("aPlayer0").visible);

  ASSERT_TRUE(form.Update());
  EXPECT_FALSE(form.IsOpen());
  EXPECT_EQ(services_.reinitialized, 1);
  std::set<std::string> keys{"VRButton", "TTFDevice", "ClientSizeIP", "ClientSize", "DefaultPlayer", "ScreenSize",
                             "RowLinks", "RowPlaylist", "RowPlayitem", "RowCover", "RowButton", "ColScreen",
                             "FontSize"};
  for (const char* type : {"CDJ", "Audrey", "Winamp", "WMP", "SliMP3", "Custom"}) {
    keys.insert(std::string("PlayerCount") + type);
  }
  for (const ControlRow& setting_control : SettingControls()) keys.insert(std::string(setting_control.key));
  for (const auto& key : keys) EXPECT_NE(Stored(key), "<missing>") << key;
  EXPECT_EQ(Stored("tci"), "ffffff");
  EXPECT_EQ(Stored("TTFDevice"), "z9,z10,z11,z12,z13,z14,z15,z16,z17,z18,z59,z60,z61,z62,z63,z64");
  EXPECT_EQ(Stored("ClientSizeIP"), "\"Default,,,,,,\"");
  EXPECT_EQ(Stored("ClientSize"), "\"0,0,0,0,0,0,0\"");
  EXPECT_EQ(Stored("Vazodo_CDJ_DB"), Home() + "/Data/kvoMusic/kvoMusic.mdb");
  EXPECT_EQ(Stored("ScreenSize"), "640x480,800x600,1024x768,1280x1024");
}

// A load that fails logs its marker, and the window then saves nothing.
TEST_F(SetupFormTest, AFailedLoadReportsItsMarkerAndUpdateSavesNothing) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    int marker;
  };
  const Case cases[] = {
      {{{"TTFDevice", "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q"}}, 0},
      {{{"PlayerCountCDJ", "1"}, {"CDJ", "yes"}}, 0},
      {{{"prev", "x"}}, 1},
      {{{"prev", "3"}}, 1},
      {{{"FlatStructure", "x"}}, 19},
      {{{"PlaylistTargetOption", "two"}}, 20},
  };
  for (const Case& c : cases) {
    for (const auto& [key, value] : c.settings) SetSetting(key, value);
    SetupForm form(Started(), services_);
    form.Load();
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_EQ(form.LoadFailureMarker(), c.marker) << c.settings[0].first;
    EXPECT_TRUE(LoggedStarting("kvoMusic", "frmSetup Form_Load " + std::to_string(c.marker) + " Line "));
    form.At("aNum").value = "99";
    EXPECT_TRUE(form.Update());
    EXPECT_EQ(Stored("num"), "<missing>");
    EXPECT_EQ(services_.reinitialized, 0);
    for (const auto& [key, value] : c.settings) Host().SaveINISetting("Corvane", key, "", "kvoMusic.ini");
    SetSetting("TTFDevice", "");
    SetSetting("prev", "1");
    SetSetting("FlatStructure", "0");
    SetSetting("PlaylistTargetOption", "0");
    SetSetting("PlayerCountCDJ", "0");
  }
}

TEST_F(SetupFormTest, ListsAndOptionsRoundTrip) {
  SetSetting("FlatStructure", "5");
  SetSetting("ReconcileOption", "-1");
  SetSetting("LibraryDepthOption", "1");
  SetSetting("TTFDevice", "a1,b2,c3");
  SetSetting("VRButton", "w0,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14");
  SetSetting("ClientSizeIP", "\"Default,10.0.0.5,10.0.0.6\"");
  SetSetting("ClientSize", "\"0,1.6,9\"");
  SetSetting("PixelWidth", "640px");
  SetSetting("burn", "2");
  SetSetting("LyricsBanner", "Served by Lyrics & Co");
  SetupForm& form = Loaded();
  ASSERT_TRUE(form.IsLoaded());
  EXPECT_EQ(Value("aFlatStructure"), "0");
  EXPECT_EQ(Value("aReconcileOption"), "0");
  EXPECT_EQ(Value("aLibraryDepthOption"), "1");
  EXPECT_EQ(Value("aTTFDevice2"), "c3");
  EXPECT_EQ(Value("aTTFDevice3"), "");
  EXPECT_EQ(Value("aVRButton13"), "w13");
  EXPECT_EQ(Value("aIP1"), "10.0.0.5");
  EXPECT_EQ(Value("aIPSize1"), "2");
  EXPECT_EQ(Value("aIPSize2"), "0");
  EXPECT_EQ(Value("aIP3"), "");
  EXPECT_EQ(Value("aPixelWidth"), "640");
  EXPECT_EQ(Value("aBurn"), "2");
  EXPECT_EQ(Value("aLyricsBanner"), "Served by Lyrics & Co");
  EXPECT_EQ(Value("aLyricsSearchURL"), "");

  form.SetField("aBurn", "yes");     // not a click: kept
  form.SetField("aSearch", "1");     // disabled: kept
  form.SetField("aIP0", "1.2.3.4");  // disabled: kept
  form.SetField("aIP4", "10.0.0.9");
  form.SetField("aIPSize4", "3");
  form.SetField("aTch", "#123456");
  form.SetField("aLyricsSearchURL", "http://lyrics.example:8080/find/");
  ASSERT_TRUE(form.Update());
  const std::pair<const char*, const char*> stored[] = {
      {"FlatStructure", "0"},
      {"ReconcileOption", "0"},
      {"LibraryDepthOption", "1"},
      {"TTFDevice", "a1,b2,c3,,,,,,,,,,,,,"},
      {"VRButton", "w0,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13"},
      {"ClientSizeIP", "\"Default,10.0.0.5,10.0.0.6,,10.0.0.9,,\""},
      {"ClientSize", "\"0,2,0,0,3,0,0\""},
      {"PixelWidth", "640"},
      {"burn", "2"},
      {"search", "0"},
      {"tch", "#123456"},
      {"LyricsSearchURL", "http://lyrics.example:8080/find/"},
      {"LyricsPageURL", ""},
      {"LyricsBanner", "Served by Lyrics & Co"},
  };
  for (const auto& [key, value] : stored) EXPECT_EQ(Stored(key), value) << key;
}

// A separator in a list field, or a line break in any field, saves nothing:
// the window stays open with the field marked and named.
TEST_F(SetupFormTest, ASeparatorInAListFieldOrALineBreakStopsUpdateWithTheFieldMarked) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"aVRButton3", "stop,now", "a voice phrase cannot hold \",\"."},
      {"aTTFDevice5", "z1,z2", "a device code cannot hold \",\"."},
      {"aIP2", "10.0.0.1,10.0.0.2", "a client address cannot hold \",\" or a double quote."},
      {"aIP6", "a\"b", "a client address cannot hold \",\" or a double quote."},
      {"aVolumeDC", "Q5\r\nx=1", "the field \"Volume Device\" cannot hold a line break."},
      {"aLyricsSearchURL", "http://lyrics.example/\n", "the field \"Search Site\" cannot hold a line break."},
      {"aVRButton0", "wake\nup", "the field \"Awaken / Sleep\" cannot hold a line break."},
      {"aIP1", "10.0.0.1\r", "the field \"client 2 address\" cannot hold a line break."},
  };
  for (const auto& [field, value, notice] : cases) {
    SCOPED_TRACE(field);
    SetupForm form(Started(), services_);
    form.Load();
    form.SetField(field, value);
    EXPECT_FALSE(form.Update());
    EXPECT_TRUE(form.IsOpen());
    EXPECT_FALSE(form.Saved());
    EXPECT_EQ(form.MarkedField(), field);
    EXPECT_EQ(form.Notice(), std::string("Nothing was saved: ") + notice);
    EXPECT_EQ(Stored("VRButton"), "<missing>");
    EXPECT_EQ(Stored("VolumeDC"), "<missing>");
  }
  EXPECT_EQ(services_.reinitialized, 0);
}

TEST_F(SetupFormTest, PlayerRowsFollowTheCountsAndTheDefaultListFollowsTheChecks) {
  SetSetting("PlayerCountCDJ", "2");
  SetSetting("PlayerCountWinamp", "1");
  SetSetting("PlayerCountWMP", "many");
  SetSetting("CDJ", "1");
  SetSetting("CDJ2", "True");
  SetSetting("CDJ2Exe", "//DEN/c/cdj.exe");
  SetSetting("Winamp1", "0");
  SetSetting("DefaultPlayer", "CDJ 2");
  SetupForm& form = Loaded();
  ASSERT_TRUE(form.IsLoaded());
  const std::tuple<int, const char*, const char*> rows[] = {{0, "CDJ", "1"}, {1, "CDJ 2", "1"}, {2, "Winamp 1", "0"}};
  for (const auto& [row, caption, value] : rows) {
    const std::string index = std::to_string(row);
    EXPECT_TRUE(form.At("aPlayer" + index).visible);
    EXPECT_EQ(form.At("aPlayer" + index).caption, caption);
    EXPECT_EQ(form.At("aExeLabel" + index).caption, caption);
    EXPECT_EQ(Value("aPlayer" + index), value);
  }
  EXPECT_FALSE(form.At("aPlayer3").visible);
  EXPECT_EQ(Value("aExe1"), "//DEN/c/cdj.exe");
  EXPECT_EQ(Value("aPlayerTypeCount3"), "many");
  EXPECT_EQ(form.At("aDefaultPlayer").items, (std::vector<std::string>{"CDJ", "CDJ 2"}));

  form.SetField("aPlayer1", "0");
  ASSERT_TRUE(form.Dispatch("aPlayer_Click 1"));
  EXPECT_EQ(form.At("aDefaultPlayer").items, (std::vector<std::string>{"CDJ"}));
  EXPECT_EQ(Value("aDefaultPlayer"), "CDJ 2");
  form.SetField("aPlayer2", "1");
  form.SetField("aExe2", "/opt/winamp");
  ASSERT_TRUE(form.Dispatch("aUpdate_Click"));
  const std::pair<const char*, const char*> stored[] = {
      {"CDJ2", "0"},
      {"Winamp1", "1"},
      {"Winamp1Exe", "/opt/winamp"},
      {"DefaultPlayer", "CDJ 2"},
      {"PlayerCountWMP", "many"},
      {"Winamp2", "<missing>"},
  };
  for (const auto& [key, value] : stored) EXPECT_EQ(Stored(key), value) << key;
}

// Each kind's count box, and its rows in kind order: the caption (numbered
// from the first player for Winamp and the media player, else from the
// second), the settings key read for the check box, and a program box for
// every kind but Audrey.
TEST_F(SetupFormTest, EveryKindHasItsCountCaptionRowsAndProgramBoxes) {
  struct Kind {
    const char* type;
    const char* count_caption;
    const char* first_row;
    const char* second_row;
    const char* second_key;
    bool program;
  };
  const Kind kinds[] = {
      {"CDJ", "CDJ", "CDJ", "CDJ 2", "CDJ2", true},
      {"Audrey", "AudreyPlayer", "Audrey", "Audrey 2", "Audrey2", false},
      {"Winamp", "Winamp", "Winamp 1", "Winamp 2", "Winamp2", true},
      {"WMP", "WMP", "WMP 1", "WMP 2", "WMP2", true},
      {"SliMP3", "SliMP3", "SliMP3", "SliMP3 2", "SliMP32", true},
      {"Custom", "Custom", "Custom", "Custom 2", "Custom2", true},
  };
  for (const Kind& kind : kinds) {
    SetSetting(std::string("PlayerCount") + kind.type, "2");
    SetSetting(kind.second_key, "1");
  }
  SetupForm& form = Loaded();
  ASSERT_TRUE(form.IsLoaded());
  int row = 0;
  for (int t = 0; t < 6; ++t) {
    const Kind& kind = kinds[t];
    EXPECT_EQ(form.At("aPlayerTypeCount" + std::to_string(t)).caption, kind.count_caption);
    EXPECT_EQ(Value("aPlayerTypeCount" + std::to_string(t)), "2");
    for (const auto& [caption, checked] : {std::pair{kind.first_row, "0"}, std::pair{kind.second_row, "1"}}) {
      const std::string index = std::to_string(row++);
      EXPECT_EQ(form.At("aPlayer" + index).caption, caption);
      EXPECT_EQ(Value("aPlayer" + index), checked) << caption;
      EXPECT_EQ(form.At("aExe" + index).enabled, kind.program) << caption;
    }
  }
  EXPECT_FALSE(form.At("aPlayer12").visible);

  ASSERT_TRUE(form.Update());
  for (const Kind& kind : kinds) {
    EXPECT_EQ(Stored(std::string("PlayerCount") + kind.type), "2");
    EXPECT_EQ(Stored(kind.second_key), "1");
  }
}

TEST_F(SetupFormTest, CountsBeyondTheSlotsGiveOneRowPerSlotAndALogLine) {
  SetSetting("PlayerCountWinamp", "30");
  SetupForm& form = Loaded();
  ASSERT_TRUE(form.IsLoaded());
  EXPECT_TRUE(form.At("aPlayer20").visible);
  EXPECT_EQ(form.At("aPlayer20").caption, "Winamp 21");
  EXPECT_TRUE(LoggedStarting("kvoMusic", "frmSetup LoadPlayerTypeSettings"));
}

TEST_F(SetupFormTest, ADisconnectedDatabaseIsReconnectedOnceOnClosing) {
  State().gDBDisconnected = true;
  Loaded().Cancel();
  EXPECT_EQ(services_.reinitialized, 1);
  EXPECT_FALSE(State().gDBDisconnected);

  State().gDBDisconnected = true;
  Form().Load();
  Form().Update();
  EXPECT_EQ(services_.reinitialized, 2);
}

// A save that cannot write the settings file says so on the page, naming
// what was not saved, and keeps the window open with its edits; the file
// stays as it was.
TEST_F(SetupFormTest, AFailedSaveNamesWhatWasNotSavedAndKeepsTheWindowOpen) {
  const std::filesystem::path file = home_ / "Config" / "kvoMusic.ini";
  const std::string stored = "[Corvane]\nnum=10\n";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void(const std::function<void()>&)> save;
  };
  const auto plain = [](const std::function<void()>& save) { save(); };
  const Case cases[] = {
      {"a folder in its place",
       [&] {
         std::filesystem::remove(file);
         std::filesystem::create_directory(file);
       },
       plain},
      {"read-only", [&] { ::chmod(file.c_str(), 0444); },
       [](const std::function<void()>& save) {
         test::WithoutPermissionOverride as_anyone;
         save();
       }},
      {"a full disk", [] {},
       [&](const std::function<void()>& save) {
         test::WithFileSizeLimit full(8);
         save();
       }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(file);
    test::WriteFile(file, stored);
    SetupSession session(Started(), services_);
    const auto now = SetupSession::Clock::now();
    session.Get(now);
    ASSERT_TRUE(session.Form().IsLoaded()) << c.what;
    c.prepare();
    MapFields post;
    post.fields = {{"token", session.Token()}, {"aNum", "42"}, {"event", "aUpdate_Click"}};
    std::string page;
    const std::size_t lines_before = LinesStartingWith("aUpdate_Click").size();
    c.save([&] { page = session.Post(post, now); });
    // One log line for the Update, not one for each setting (on the full
    // disk the log cannot take it either).
    const std::vector<std::string> lines = LinesStartingWith("aUpdate_Click");
    EXPECT_EQ(lines.size() - lines_before, std::string_view(c.what) == "a full disk" ? 0u : 1u) << c.what;
    if (lines.size() > lines_before) {
      EXPECT_EQ(lines.back().rfind("aUpdate_Click: No setting was saved: none could be written to kvoMusic.ini (", 0), 0u)
          << lines.back();
    }
    EXPECT_TRUE(session.Form().IsOpen()) << c.what;
    EXPECT_FALSE(session.Form().Saved()) << c.what;
    EXPECT_EQ(session.Form().At("aNum").value, "42") << c.what;
    EXPECT_NE(page.find("No setting was saved: none could be written to kvoMusic.ini ("), std::string::npos)
        << c.what << page;
    EXPECT_EQ(page.find("The settings were saved"), std::string::npos) << c.what;
    if (std::filesystem::is_regular_file(file)) {
      EXPECT_EQ(test::ReadFile(file), stored) << c.what;
    }
    ::chmod(file.c_str(), 0644);
    session.Form().Cancel();
  }
}

// A disk that fills up in the middle of a save: the notice names the
// settings that were not written, and those before them stay saved.
TEST_F(SetupFormTest, ASaveThatFailsForSomeSettingsNamesThem) {
  SetupForm& form = Loaded();
  form.SetField("aNum", "12");
  {
    test::WithFileSizeLimit full(400);  // the first few settings fit
    EXPECT_FALSE(form.Update());
  }
  EXPECT_TRUE(form.IsOpen());
  const std::string prefix = "These settings were not saved: ";
  ASSERT_EQ(form.Notice().rfind(prefix, 0), 0u) << form.Notice();
  const std::string named = form.Notice().substr(prefix.size(), form.Notice().find(" (") - prefix.size());
  EXPECT_NE(Stored("PlayListPath2"), "<missing>");  // the first one written
  for (const std::string& key : Split(named, ", ")) EXPECT_EQ(Stored(key), "<missing>") << key;
  EXPECT_NE(named.find("num"), std::string::npos);
  EXPECT_TRUE(form.Update());
  EXPECT_FALSE(form.IsOpen());
  EXPECT_EQ(Stored("num"), "12");
}

TEST_F(SetupFormTest, ASecondOpeningKeepsTheOpenWindowsEdits) {
  SetupForm& form = Loaded();
  form.SetField("aNum", "42");
  form.Load();
  EXPECT_EQ(Value("aNum"), "42");
}

TEST_F(SetupFormTest, TheSessionRefusesStalePostsAndClosesAnIdleWindowAsCancel) {
  SetupSession session(Started(), services_);
  const auto start = SetupSession::Clock::now();
  const std::string page = session.Get(start);
  EXPECT_NE(page.find("kvoMusic Configuration Setup"), std::string::npos);
  const std::string token = session.Token();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_NE(page.find(token), std::string::npos);
  session.Get(start);
  EXPECT_EQ(session.Token(), token);  // shown as it stands

  MapFields post;
  post.fields = {{"token", "stale"}, {"aNum", "<b>7</b>"}, {"event", "aUpdate_Click"}};
  const std::string refused = session.Post(post, start);
  EXPECT_NE(refused.find("nothing was applied"), std::string::npos);
  EXPECT_EQ(session.Form().At("aNum").value, "10");

  post.fields["token"] = token;
  post.fields["event"] = "";
  const std::string shown = session.Post(post, start + std::chrono::minutes(2));
  EXPECT_NE(shown.find("&lt;b&gt;7&lt;/b&gt;"), std::string::npos);  // escaped
  EXPECT_EQ(shown.find("<b>7</b>"), std::string::npos);

  State().gDBDisconnected = true;
  session.CloseIfIdle(start + std::chrono::minutes(4));
  EXPECT_TRUE(session.Form().IsOpen());  // the post kept it alive
  session.CloseIfIdle(start + std::chrono::minutes(5));
  EXPECT_FALSE(session.Form().IsOpen());
  EXPECT_EQ(services_.reinitialized, 1);
  EXPECT_EQ(Stored("num"), "<missing>");
  EXPECT_FALSE(session.KeepAlive(token, start + std::chrono::minutes(5)));
}

TEST_F(SetupFormTest, ColourTexts) {
  const std::tuple<const char*, std::int32_t, const char*> cases[] = {
      {"#ffffff", 0xFFFFFF, "FFFFFF"},
      {"ffffff", 0xFFFFFF, "FFFFFF"},
      {"#aa45ff", 0xFF45AA, "AA45FF"},
      {"", 0, "000000"},
      {"#fff", 0, "000000"},
      {"zz00zz", 0, "000000"},
      {"#aaccff", 0xFFCCAA, "AACCFF"},
  };
  for (const auto& [text, number, written] : cases) {
    EXPECT_EQ(SetupForm::HtmlColorToLong(text), number) << text;
    EXPECT_EQ(SetupForm::ColorText(number), written) << text;
  }
}

}  // namespace
}  // namespace kvo::setup
