/*
 * Checks what GetIni leaves in a RuntimeState for given contents of the host's settings: defaults,
 * value forms, failed conversions, sizes derived from other settings, and library locations taken
 * from the CDJ options. A test stores its entries through the host, runs a reading and compares
 * fields, log lines or the entries left in the store. Readings go either into the fixture's
 * State(), which carries values from one reading to the next, or through FreshReading into a new
 * state that holds nothing from earlier ones. The store outlives both kinds of state within a
 * test, so an entry saved for one case is still there for the next.
 */
#include "runtime/get_ini.h"
#include "runtime/settings/settings_file.h"

#include <functional>

#include "library/library_location.h"
#include "runtime/settings/screen_layout.h"
#include "settings_fixture.h"

namespace kvo::runtime {
namespace {

class GetIniTest : public SettingsFixture {
 protected:
  // A fresh shared state (as after InitGlobals) that has read the settings.
  StatePtr FreshReading() {
    // The host is attached before the reading because GetIni takes its settings through it. The
    // caller owns the returned state, and a temporary one lives until the end of the full
    // expression, long enough for the one-line checks below.
    StatePtr state(new RuntimeState());
    state->host.Attach(nullptr, &Host());
    InitGlobals(*state);
    GetIni(*state);
    return state;
  }

  // The fallback text tells an entry that was never stored from one stored empty, a difference the
  // database tests depend on.
  std::string Setting(const std::string& key) {
    return Host().GetINISetting("Corvane", key, "<missing>", "kvoMusic.ini");
  }
};

TEST_F(GetIniTest, AnEmptyStoreGivesEveryDefault) {
  RuntimeState& s = State();
  GetIni(s);
  // The expected drive depends on where the test's home folder lies, so it is derived with the
  // same helper and not written out.
  const std::string host_drive = HostFolderDrive(Home());
  const std::pair<std::string, std::string> texts[] = {
      {s.settings.gLibraryRoot, Home() + "/"},
      {s.settings.gLibraryDatabase, Home() + "/Data/kvoMusic/kvoMusic.mdb"},
      {s.settings.gAlbumCoverFolder, ""},
      {s.settings.PlaylistPath, ""},
      {s.settings.PlaylistPath2, ""},
      {s.settings.gHSDrive, host_drive},
      {s.settings.coverPath, "/kvoMusic/albumcovers/"},
      {s.settings.gImgPath, "/kvoMusic/images/"},
      {s.settings.gSplPath, "/kvoMusic/splash/"},
      {s.settings.gButPath, "/kvoMusic/buttons/"},
      {s.settings.gBakPath, "/kvoMusic/backs/"},
      {s.settings.gNumPath, "/kvoMusic/numbers/"},
      {s.settings.gServer, "http://localhost:80"},
      {s.settings.gHSIP, ""},  // no name: the media player takes addresses from the root
      {s.settings.gGraphicAlt, ""},
      {s.settings.gCoverAlt, ""},
      {s.settings.gVolumeDC, ""},
      {s.settings.gButtonPrefix, "/kvoMusic/buttons/02"},
      {s.settings.gInterfaceAddress, "Default"},
      {s.settings.gBroadcastAddress, "Default"},
      {s.settings.gLocalComputer, LocalComputerName()},
      {s.settings.gHomeseerComputer, Home()},
      {s.settings.gCurrentSongDevice, "z9"},
      {s.settings.gLyricsDevice, "z18"},
      {s.settings.gSearchDevice, "z59"},
      {s.settings.gUpdateDevice, "z64"},
      {s.settings.gStyle.bsz, "02"},
      {s.settings.gStyle.bcb, "#000025"},
      {s.settings.gStyle.tci, "ffffff"},
      {s.settings.gStyle.tcb, "#aa45ff"},
      {s.settings.gStyle.num, "10"},
  };
  // The pairs carry no field names, so the row number is what leads from a failure back to its
  // entry in the table.
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(texts[i].first, texts[i].second) << "row " << i;

  EXPECT_EQ(s.settings.gPixelWidth, 480);
  EXPECT_EQ(s.settings.gPollForStateChangeTime, 5);
  EXPECT_FALSE(s.settings.gPopulateTTFDevices);
  EXPECT_TRUE(s.settings.gAutoShuffle);
  EXPECT_FALSE(s.settings.gDebugMode);
  EXPECT_FALSE(s.settings.gScriptEnable);
  EXPECT_FALSE(s.settings.gExcludeElapsedTime);
  EXPECT_FALSE(s.settings.gShowVolume);
  // The bio and lyrics buttons are on by default too, yet they are not among the nine that
  // gButtonCount counts below.
  EXPECT_TRUE(s.settings.gButtons.expcon && s.settings.gButtons.play && s.settings.gButtons.mute && s.settings.gButtons.bio && s.settings.gButtons.lyrics);
  EXPECT_FALSE(s.settings.gButtons.preview || s.settings.gButtons.shuffle || s.settings.gButtons.custom2 || s.settings.gButtons.burn || s.settings.gButtons.build);
  EXPECT_EQ(s.settings.gButtonCount, 9);  // expcon prev next play pause stop volp volm mute
  EXPECT_EQ(s.gVRButtons, std::vector<std::string>(14));
  EXPECT_TRUE(s.settings.gClientScreens.empty());
  // The resolved location is not saved: the setting is still missing.
  EXPECT_EQ(Setting("Vazodo_CDJ_DB"), "<missing>");
  EXPECT_TRUE(LinesStartingWith("GetIni").empty()) << LogLines().size();
}

// One row of the value table: the entry to store, and a getter that turns the resulting field into
// text. Returning text lets numbers, paths and even two joined fields share one table.
struct FormCase {
  const char* key;
  std::string stored;
  std::function<std::string(const RuntimeState&)> field;
  std::string expected;
};

// A stored empty text is not handled alike for every key. An empty coverPath stays empty, although
// a missing one becomes /kvoMusic/albumcovers/, while an empty TTFDevice still gives the default
// z63.
TEST_F(GetIniTest, EachValueFormIsApplied) {
  const std::string home = Home();
  // The order of the rows matters, since entries stay in the store. The butPath row expects /b/03
  // because the row before it stored bsz as 03, and the check after the loop relies on the myhost
  // row. In the long TTFDevice row the roles are taken by position: gCDJIDDevice is the eighth
  // entry and gUpdateDevice the sixteenth, so a17 reaches neither.
  const FormCase cases[] = {
      {"LibraryRoot", "Music", [](const RuntimeState& s) { return s.settings.gLibraryRoot; }, home + "/Music"},
      {"LibraryRoot", home + "/lib", [](const RuntimeState& s) { return s.settings.gLibraryRoot; }, home + "/lib"},
      {"LibraryRoot", "//Server/Music", [](const RuntimeState& s) { return s.settings.gLibraryRoot; }, "//Server/Music"},
      {"PlayListPath", home + "/Lists", [](const RuntimeState& s) { return s.settings.PlaylistPath; }, home + "/Lists/"},
      {"PlayListPath", "", [](const RuntimeState& s) { return s.settings.PlaylistPath; }, ""},
      {"PlayListPath2", home + "/m3u/", [](const RuntimeState& s) { return s.settings.PlaylistPath2; }, home + "/m3u/"},
      {"AlbumCoverFolder", home + "/covers", [](const RuntimeState& s) { return s.settings.gAlbumCoverFolder; },
       home + "/covers/"},
      {"Vazodo_CDJ_DB", home + "/lib.db", [](const RuntimeState& s) { return s.settings.gLibraryDatabase; }, home + "/lib.db"},
      {"imgPath", "images", [](const RuntimeState& s) { return s.settings.gImgPath; }, "/images/"},
      {"imgPath", "\\web\\img", [](const RuntimeState& s) { return s.settings.gImgPath; }, "/web/img/"},
      {"coverPath", "", [](const RuntimeState& s) { return s.settings.coverPath; }, ""},
      {"gServer", "\"myhost\"", [](const RuntimeState& s) { return s.settings.gServer; }, "http://myhost:80"},
      {"HSIP", "10.0.0.2", [](const RuntimeState& s) { return s.settings.gHSIP; }, "http://10.0.0.2:80"},
      {"PixelWidth", "300px", [](const RuntimeState& s) { return std::to_string(s.settings.gPixelWidth); }, "300"},
      {"PixelWidth", "250.5", [](const RuntimeState& s) { return std::to_string(s.settings.gPixelWidth); }, "250"},
      {"PixelWidth", "abc", [](const RuntimeState& s) { return std::to_string(s.settings.gPixelWidth); }, "0"},
      {"TTFDevice", "", [](const RuntimeState& s) { return s.settings.gStatusDevice; }, "z63"},
      {"TTFDevice", "a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12,a13,a14,a15,a16,a17",
       [](const RuntimeState& s) { return s.settings.gCDJIDDevice + " " + s.settings.gUpdateDevice; }, "a8 a16"},
      {"bsz", "03", [](const RuntimeState& s) { return s.settings.gButtonPrefix; }, "/kvoMusic/buttons/03"},
      {"butPath", "b", [](const RuntimeState& s) { return s.settings.gButtonPrefix; }, "/b/03"},
      {"HSDrive", "share", [](const RuntimeState& s) { return s.settings.gHSDrive; }, "share"},
      {"tcg", "#123456", [](const RuntimeState& s) { return s.settings.gStyle.tcg; }, "#123456"},
      {"VolumeDC", "q5", [](const RuntimeState& s) { return s.settings.gVolumeDC; }, "q5"},
  };
  for (const auto& c : cases) {
    SetSetting(c.key, c.stored);
    // A new state for each row keeps a field from passing on a value left by the row before.
    const auto state = FreshReading();
    EXPECT_EQ(c.field(*state), c.expected) << c.key << "=" << c.stored;
  }
  // The port comes from the host's own settings.ini, and quotes around it are dropped as they are
  // around the server name. The name is still the myhost stored by the table.
  Host().SaveINISetting("Settings", "svrport", "\"8080\"", "settings.ini");
  EXPECT_EQ(FreshReading()->settings.gServer, "http://myhost:8080");
}

// Without a gServer setting the name is the one interface the host's web
// server listens on, as the host records it; "localhost" for loopback or all.
TEST_F(GetIniTest, ServerNameDefaultsToTheHostWebServersAddress) {
  Host().SaveINISetting("Settings", "svrport", "8081", "settings.ini");
  // The IPv6 address is expected in brackets, because its own colons could not otherwise be told
  // from the one before the port.
  const std::pair<const char*, const char*> cases[] = {
      {"192.168.1.5", "http://192.168.1.5:8081"},
      {"0.0.0.0", "http://localhost:8081"},
      {"127.0.0.1", "http://localhost:8081"},
      {"fd00::5", "http://[fd00::5]:8081"},
  };
  for (const auto& [address, expected] : cases) {
    Host().SaveINISetting("Settings", "svrip", address, "settings.ini");
    EXPECT_EQ(FreshReading()->settings.gServer, expected) << address;
  }
  // The last svrip is still stored here, so this shows that a gServer entry wins over the address
  // while the port still comes from svrport.
  SetSetting("gServer", "music.home");
  EXPECT_EQ(FreshReading()->settings.gServer, "http://music.home:8081");
}

TEST_F(GetIniTest, CheckBoxesTakeNumbersAndTrueFalseTexts) {
  // A number counts as true when it is not zero, which covers -1, the numeric value of True in
  // Visual Basic. The words are accepted in either case of the first letter.
  const std::pair<std::string, bool> cases[] = {
      {"1", true},
      {"0", false},
      {"True", true},
      {"false", false},
      {"-1", true},
      {"2", true},
  };
  for (const auto& [stored, expected] : cases) {
    // Two keys are set together because their fields live in different places, one directly in the
    // settings and one in the button group, and both must follow the same rule.
    SetSetting("ShowVolume", stored);
    SetSetting("search", stored);
    const auto state = FreshReading();
    EXPECT_EQ(state->settings.gShowVolume, expected) << stored;
    EXPECT_EQ(state->settings.gButtons.search, expected) << stored;
  }
}

TEST_F(GetIniTest, AValueThatFailsItsConversionKeepsItsValueAndIsLogged) {
  RuntimeState& s = State();
  SetSetting("AutoShuffle", "0");
  SetSetting("PollForStateChangeTime", "7");
  // The first reading moves both fields off their defaults, true and 5. Without it, a failed
  // conversion that fell back to the default could not be told from one that kept the earlier
  // value.
  GetIni(s);
  ASSERT_FALSE(s.settings.gAutoShuffle);
  ASSERT_EQ(s.settings.gPollForStateChangeTime, 7);

  SetSetting("AutoShuffle", "yes");
  SetSetting("PollForStateChangeTime", "soon");
  SetSetting("ShowVolume", "1");
  // This must read into the same state again; a fresh one would have no earlier values to keep.
  GetIni(s);
  EXPECT_FALSE(s.settings.gAutoShuffle);
  EXPECT_EQ(s.settings.gPollForStateChangeTime, 7);
  EXPECT_TRUE(s.settings.gShowVolume);  // the reading went on
  const auto failures = LinesStartingWith("GetIni ");
  // An ASSERT, because the lines below index the first two entries.
  ASSERT_EQ(failures.size(), 2u);
  for (const auto& line : failures) EXPECT_NE(line.find("Type mismatch"), std::string::npos) << line;
  EXPECT_NE(failures[0], failures[1]);  // each place has its own number
}

TEST_F(GetIniTest, AShortRoleListLeavesTheRestUnchangedWithOneLineEach) {
  RuntimeState& s = State();
  // A marker text is needed here: an untouched empty field would look the same as one that the
  // reading had cleared.
  s.settings.gLast10Device = "kept";
  SetSetting("TTFDevice", "q1,q2,q3");
  GetIni(s);
  EXPECT_EQ(s.settings.gCurrentSongDevice, "q1");
  EXPECT_EQ(s.settings.gAlbumDevice, "q3");
  EXPECT_EQ(s.settings.gArtistDevice, "");  // never set before: its initial empty value
  EXPECT_EQ(s.settings.gLast10Device, "kept");
  // The list fills sixteen roles; three are given, so 16 - 3 = 13 are short and each logs its own
  // line.
  EXPECT_EQ(LinesStartingWith("GetIni ").size(), 13u);
}

TEST_F(GetIniTest, VoicePhrasesFillAtMostTheFourteenEntries) {
  RuntimeState& s = State();
  std::string twenty;
  // Builds p0,p1,...,p19 with no leading comma. The entries p14 to p19 have no place among the
  // fourteen and are dropped.
  for (int i = 0; i < 20; ++i) twenty += (i ? "," : "") + std::string("p") + std::to_string(i);
  SetSetting("VRButton", twenty);
  GetIni(s);
  ASSERT_EQ(s.gVRButtons.size(), 14u);
  EXPECT_EQ(s.gVRButtons[0], "p0");
  EXPECT_EQ(s.gVRButtons[13], "p13");

  // A shorter list clears the rest: entries 3 to 13 held p3 to p13 from the reading before and
  // must now be empty. This is the opposite of the role list, where missing entries keep their
  // values.
  SetSetting("VRButton", "wake,next,back");
  GetIni(s);
  EXPECT_EQ(s.gVRButtons[2], "back");
  for (std::size_t i = 3; i < 14; ++i) EXPECT_EQ(s.gVRButtons[i], "") << i;
}

TEST_F(GetIniTest, ButtonWidthsUseTheCountOfThisReading) {
  // From the first reading on (a bar of 60-pixel buttons would not fit the
  // column of 625 pixels), and again after the count changed.
  for (const char* key : {"preview", "alternate", "optimize"}) SetSetting(key, "1");
  RuntimeState& s = State();
  GetIni(s);
  // Nine default buttons plus the three switched on above. Twelve at 60 pixels would take 720,
  // more than 625, so smaller sizes are due; nine take 540 and fit, which is why all four sizes
  // return to 60 after the second reading. Sizes worked out from the count of an earlier reading
  // would fail one of the two checks.
  EXPECT_EQ(s.settings.gButtonCount, 12);
  EXPECT_EQ(s.settings.gButtonSizeAttr, (std::vector<std::string>{" width='45' height='45' ", " width='53' height='53' ",
                                                                  " width='59' height='59' ", " width='60' height='60' "}));
  SetSetting("preview", "0");
  SetSetting("alternate", "0");
  SetSetting("optimize", "0");
  GetIni(s);
  EXPECT_EQ(s.settings.gButtonCount, 9);
  EXPECT_EQ(s.settings.gButtonSizeAttr, std::vector<std::string>(4, " width='60' height='60' "));
}

TEST_F(GetIniTest, AColumnWidthThatIsNoNumberIsLoggedAndTheReadingGoesOn) {
  for (const char* key : {"preview", "alternate", "optimize"}) SetSetting(key, "1");
  SetSetting("ColScreen", "625,wide");
  RuntimeState& s = State();
  SetSetting("bsz", "04");
  GetIni(s);
  // Taken together, the two counts say that the bad width logs exactly one line, that it carries
  // place number 1802, and that nothing else in the reading fails.
  EXPECT_EQ(LinesStartingWith("GetIni 1802").size(), 1u);
  EXPECT_EQ(LinesStartingWith("GetIni ").size(), 1u);
  EXPECT_EQ(s.settings.gButtonPrefix, "/kvoMusic/buttons/04");
}

TEST_F(GetIniTest, ANetworkLocationMakesTheHostFolderReachableFromOtherComputers) {
  SetSetting("PlayListPath2", "//NAS/lists");
  SetSetting("HSDrive", "hs");
  const auto state = FreshReading();
  // The expected value comes from the helper itself, so this line only proves that GetIni hands it
  // the local computer, the stored drive and the host folder. The literal check that follows pins
  // the form of the result: the drive srv is also the first folder of the path and appears once.
  EXPECT_EQ(state->settings.gHomeseerComputer, NetworkHostFolder(state->settings.gLocalComputer, "hs", Home()));
  EXPECT_EQ(NetworkHostFolder("PC1", "srv", "/srv/apps/host"), "//PC1/srv/apps/host");
  EXPECT_EQ(HostFolderDrive("/srv/apps/host"), "srv");
}

class DatabaseMarkerTest : public GetIniTest {
 protected:
  // Writes to the CDJ options, which live under another section and file than the plug-in's own
  // entries that Setting reads back.
  void SetOption(const std::string& name, const std::string& value) {
    Host().SaveINISetting(library::kCDJOptionsKey, name, value, library::kRegistryFile);
  }
};

// No database entry is stored here, and a missing one makes the reading consult the options. The
// fields of the playlist and cover folders gain a closing slash, while the saved entries keep the
// text of the options unchanged.
TEST_F(DatabaseMarkerTest, DefaultTakesTheCDJOptionsAndSavesThem) {
  const std::string db = Home() + "/cdj/CDJ.mdb";
  SetOption("New DB Path", db);
  SetOption("Music File Directory", Home() + "/cdj/music");
  SetOption("Playlist Directory", Home() + "/cdj/lists");
  SetOption("Image Directory", Home() + "/cdj/images");
  const auto state = FreshReading();
  EXPECT_EQ(state->settings.gLibraryDatabase, db);
  EXPECT_EQ(state->settings.gLibraryRoot, Home() + "/cdj/music");
  EXPECT_EQ(state->settings.PlaylistPath, Home() + "/cdj/lists/");
  EXPECT_EQ(state->settings.gAlbumCoverFolder, Home() + "/cdj/images/");
  EXPECT_EQ(Setting("Vazodo_CDJ_DB"), db);
  EXPECT_EQ(Setting("LibraryRoot"), Home() + "/cdj/music");
  EXPECT_EQ(Setting("PlayListPath"), Home() + "/cdj/lists");
  EXPECT_EQ(Setting("AlbumCoverFolder"), Home() + "/cdj/images");
  // The folders and the database see the resolved locations.
  EXPECT_TRUE(std::filesystem::is_regular_file(db));
  // The test itself creates neither the database file nor this folder, so both must have been made
  // during FreshReading.
  EXPECT_TRUE(std::filesystem::is_directory(Home() + "/cdj/lists"));
}

TEST_F(DatabaseMarkerTest, AnEmptySettingIsTheOwnFileWithoutConsultingTheOptions) {
  SetOption("New DB Path", Home() + "/cdj/CDJ.mdb");
  SetOption("Music File Directory", Home() + "/cdj/music");
  // Stored empty, not missing: this alone keeps the options from being used. The music folder
  // option is ignored as well, so the library root stays the host folder, and the entry is left
  // empty.
  SetSetting("Vazodo_CDJ_DB", "");
  const auto state = FreshReading();
  EXPECT_EQ(state->settings.gLibraryDatabase, Home() + "/Data/kvoMusic/kvoMusic.mdb");
  EXPECT_EQ(state->settings.gLibraryRoot, Home() + "/");
  EXPECT_EQ(Setting("Vazodo_CDJ_DB"), "");
}

// The word default does ask for the options, but without a New DB Path among them nothing is
// adopted for good: the marker stays, so a later reading can look again, and the music folder is
// not saved as LibraryRoot.
TEST_F(DatabaseMarkerTest, DefaultWithoutADatabaseOptionIsTheOwnFileAndStaysDefault) {
  SetOption("Music File Directory", Home() + "/cdj/music");
  SetSetting("Vazodo_CDJ_DB", "default");
  const auto state = FreshReading();
  EXPECT_EQ(state->settings.gLibraryDatabase, Home() + "/Data/kvoMusic/kvoMusic.mdb");
  EXPECT_EQ(Setting("Vazodo_CDJ_DB"), "default");
  EXPECT_EQ(Setting("LibraryRoot"), "<missing>");
}

}  // namespace
}  // namespace kvo::runtime
