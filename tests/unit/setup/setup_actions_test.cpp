#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "map_fields.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "players/basic_player.h"
#include "runtime/get_ini.h"
#include "settings_fixture.h"
#include "setup/setup_form.h"
#include "setup/setup_session.h"
#include "support/eventually.h"
#include "support/files.h"

namespace kvo::setup {
namespace {

namespace fs = std::filesystem;

class RecordingServices : public SetupServices {
 public:
  void ReinitializeSettings() noexcept override { ++reinitialized; }
  int reinitialized = 0;
};

// A player recording UnloadPlayer, with a window handle to show.
class UnloadRecorder final : public BasicPlayer {
 public:
  UnloadRecorder(PlayerType type, std::vector<std::string>& log, std::int32_t handle)
      : BasicPlayer(type, ".m3u"), log_(log) {
    SetHandle(handle);
  }
  void UnloadPlayer() override { log_.push_back(Name() + " unloaded"); }

 private:
  std::vector<std::string>& log_;
};

void WriteProgram(const fs::path& file, const std::string& body) {
  test::WriteFile(file, "#!/bin/sh\n" + body + "\n");
  ::chmod(file.c_str(), 0755);
}

class SetupActionsTest : public runtime::SettingsFixture {
 protected:
  // The plug-in has read its settings (the library database exists).
  runtime::RuntimeState& Started() {
    if (!started_) runtime::GetIni(State());
    started_ = true;
    return State();
  }
  SetupForm& Opened() {
    if (!form_) form_ = std::make_unique<SetupForm>(Started(), services_);
    form_->Load();
    return *form_;
  }
  std::string Stored(const std::string& key) {
    return Host().GetINISetting("Corvane", key, "<missing>", "kvoMusic.ini");
  }
  fs::path Runs() const { return home_ / "runs.txt"; }
  // A maintenance program that notes each run.
  void InstallMaintenance() {
    WriteProgram(home_ / "bin/kvoMusic/kvoMusicManagement", "echo run >> '" + Runs().string() + "'");
  }

  RecordingServices services_;
  std::unique_ptr<SetupForm> form_;
  bool started_ = false;
};

TEST_F(SetupActionsTest, ToolButtonsSetExactlyTheirFlagSaveTheLibrarySettingsAndStartTheProgram) {
  InstallMaintenance();
  const std::pair<const char*, const char*> tools[] = {
      {"aFromFiles_Click", "AddFiles"},
      {"aUpdateDBfromID3_Click", "ID3Update"},
      {"aID3_Click", "ID3Write"},
      {"aReconcile_Click", "Reconcile"},
      {"aAlbumPicker_Click", "AlbumPicker"},
      {"aBuildPlaylists_Click", "PlaylistsOnly"},
      {"aPlaToM3u_Click", "PlaToM3u"},
  };
  const char* flags[] = {"AddFiles", "PlaylistsOnly", "Reconcile", "ID3Update", "ID3Write",
                         "AlbumPicker", "PlaToM3u", "M3uToPla", "MakeRemote"};
  int runs = 0;
  for (const auto& [event, flag] : tools) {
    SetupForm& form = Opened();
    form.SetField("aPlaylistPath2", "/srv/m3u");
    ASSERT_TRUE(form.Dispatch(event));
    for (const char* key : flags) EXPECT_EQ(Stored(key), std::string(key) == flag ? "1" : "0") << event << " " << key;
    EXPECT_EQ(Stored("PlayListPath2"), "/srv/m3u");
    ++runs;
    const auto runs_written = [&] { return test::SplitLines(test::ReadFile(Runs())).size(); };
    test::Eventually([&] { return runs_written() >= static_cast<std::size_t>(runs); }, std::chrono::seconds(5),
                     std::chrono::milliseconds(50));
    EXPECT_EQ(runs_written(), static_cast<std::size_t>(runs)) << event;
    form.Cancel();
  }
  // Disabled: nothing is written or started.
  SetupForm& form = Opened();
  EXPECT_FALSE(form.At("aMakeRemote").enabled);
  form.Dispatch("aMakeRemote_Click");
  form.Dispatch("aM3uToPla_Click");
  EXPECT_EQ(Stored("MakeRemote"), "0");
  EXPECT_EQ(Stored("M3uToPla"), "0");
}

TEST_F(SetupActionsTest, ScriptingWithoutTheHookVetoesTheToolAndAMissingProgramIsLogged) {
  InstallMaintenance();
  SetupForm& form = Opened();
  State().settings.gScriptEnable = true;  // no user script answers the hook
  form.Dispatch("aReconcile_Click");
  EXPECT_EQ(Stored("Reconcile"), "<missing>");
  form.Dispatch("aFromFiles_Click");  // no hook: runs
  EXPECT_EQ(Stored("AddFiles"), "1");
  EXPECT_EQ(form.Notice().rfind("Started kvoMusicManagement (AddFiles), PID=", 0), 0u) << form.Notice();
  State().settings.gScriptEnable = true;
  form.Dispatch("aReconcile_Click");
  EXPECT_EQ(form.Notice(), "Nothing was started: the user script did not allow Reconcile Library vs Database.");
  State().settings.gScriptEnable = false;
  fs::remove(home_ / "bin/kvoMusic/kvoMusicManagement");
  form.Dispatch("aFromFiles_Click");
  EXPECT_TRUE(LoggedStarting("kvoMusic", "aFromFiles_Click"));
  const std::string management = (home_ / "bin/kvoMusic/kvoMusicManagement").string();
  EXPECT_EQ(form.Notice(), "kvoMusicManagement (AddFiles): cannot start " + management + ": No such file or directory");
}

TEST_F(SetupActionsTest, ReconcileClosesRunningJukeboxesFirst) {
  InstallMaintenance();
  std::vector<std::string> log;
  runtime::RuntimeState& state = Started();
  state.slots.gPlayerCount = {3, 0, 0, 0, 0, 0};
  state.slots.gFirstCDJ = 0;
  state.slots.gMaxPlayer = 2;
  state.slots.Put(0, std::make_shared<UnloadRecorder>(PlayerType::CDJ, log, 77));
  state.slots.Put(1, std::make_shared<UnloadRecorder>(PlayerType::CDJ, log, 0));
  state.slots.gPlayers[0]->SetName("CDJ");
  Opened().Dispatch("aReconcile_Click");
  EXPECT_EQ(log, (std::vector<std::string>{"CDJ unloaded"}));
  EXPECT_EQ(Stored("Reconcile"), "1");
}

TEST_F(SetupActionsTest, AFetcherStartsShowsItsProcessOutlivesTheWindowAndAborts) {
  WriteProgram(home_ / "Scripts/kvoMusic/kvoMusicBio.wsf", "exec sleep 30");
  SetupForm& form = Opened();
  form.Dispatch("aGetBio_Click");
  EXPECT_EQ(form.At("aGetBio").caption, "Abort Bios");
  const std::string pid = form.At("aBioPID").caption;
  ASSERT_EQ(pid.rfind("PID=", 0), 0u);
  form.Cancel();

  form.Load();  // reopened: the script is still known
  EXPECT_EQ(form.At("aBioPID").caption, pid);
  EXPECT_EQ(form.At("aGetBio").caption, "Abort Bios");
  EXPECT_EQ(form.At("aGetLyrics").caption, "Get Lyrics");
  form.Dispatch("aGetBio_Click");
  EXPECT_EQ(form.At("aGetBio").caption, "Get Bios");
  EXPECT_EQ(form.At("aBioPID").caption, "");

  // A missing script: logged, the button stays as it was and the page says why.
  form.Dispatch("aGetLyrics_Click");
  EXPECT_TRUE(LoggedStarting("kvoMusic", "aGetLyrics_Click"));
  EXPECT_EQ(form.At("aGetLyrics").caption, "Get Lyrics");
  EXPECT_EQ(form.At("aLyricsPID").caption, "");
  // It names the script once and says why.
  EXPECT_EQ(form.Notice(), "Get Lyrics: cannot start " + (home_ / "Scripts/kvoMusic/kvoMusicLyrics.wsf").string() +
                               ": No such file or directory");
  WriteProgram(home_ / "Scripts/kvoMusic/kvoMusicLyrics.wsf", "exec sleep 30");
  form.Dispatch("aGetLyrics_Click");
  EXPECT_EQ(form.At("aGetLyrics").caption, "Abort Lyrics");
  EXPECT_EQ(form.Notice(), "Started kvoMusicLyrics.wsf, " + form.At("aLyricsPID").caption + ".");
  form.Dispatch("aGetLyrics_Click");
  EXPECT_EQ(form.At("aGetLyrics").caption, "Get Lyrics");
  EXPECT_EQ(form.Notice(), "Stopped kvoMusicLyrics.wsf.");
}

TEST_F(SetupActionsTest, PlayerAndDatabaseActionsToggleTheirFlagsAndCaptions) {
  std::vector<std::string> log;
  runtime::RuntimeState& state = Started();
  state.slots.gMaxPlayer = 1;
  state.slots.Put(0, std::make_shared<UnloadRecorder>(PlayerType::Winamp, log, 0));
  state.slots.Put(1, std::make_shared<UnloadRecorder>(PlayerType::Winamp, log, 0));
  state.slots.gPlayers[0]->SetName("Winamp 1");
  state.slots.gPlayerEnabled = {true, false};
  SetupForm& form = Opened();

  form.Dispatch("aUnloadRemotePlayers_Click");
  EXPECT_TRUE(state.gAllPlayersExited);
  EXPECT_EQ(form.At("aUnloadRemotePlayers").caption, "Enable Remote Players");
  EXPECT_EQ(log, (std::vector<std::string>{"Winamp 1 unloaded"}));
  EXPECT_FALSE(state.slots.gPlayers[0]);
  EXPECT_TRUE(state.slots.gPlayers[1]);  // not enabled: left alone
  form.Dispatch("aUnloadRemotePlayers_Click");
  EXPECT_EQ(form.At("aUnloadRemotePlayers").caption, "Exit All Players");
  EXPECT_EQ(services_.reinitialized, 1);

  form.Dispatch("aDisconnect_Click");
  EXPECT_TRUE(state.gDBDisconnected);
  EXPECT_EQ(form.At("aDisconnect").caption, "Reconnnect to Database");
  EXPECT_FALSE(state.slots.gPlayers[1]);
  form.Cancel();  // the closing reconnects
  EXPECT_FALSE(state.gDBDisconnected);
  EXPECT_EQ(services_.reinitialized, 2);

  state.gRemoteServersLoaded = true;
  form.Load();
  form.Dispatch("aUnloadRemotes_Click");
  EXPECT_FALSE(state.gRemoteServersLoaded);
  EXPECT_EQ(form.At("aUnloadRemotes").caption, "Reload Remote Servers");
  EXPECT_FALSE(form.At("aUnloadRemotes").enabled);
  form.Cancel();
  form.Load();
  EXPECT_FALSE(form.At("aUnloadRemotes").enabled);
}

TEST_F(SetupActionsTest, CreatingAHouseCodeEnablesTheDeviceTarget) {
  Started().host.Attach(&Host(), &Host());  // the host's callback gives free codes
  SetupForm& form = Opened();
  ASSERT_EQ(form.At("aPlaylistTargetOption").disabled_items, std::vector<int>{1});
  form.SetField("aPlaylistTargetOption", "1");
  EXPECT_EQ(form.At("aPlaylistTargetOption").value, "0");
  form.Dispatch("aCreateHouseCode_Click");
  ASSERT_FALSE(State().gHouseCode.empty());
  EXPECT_EQ(form.At("aHouseCodelLabel").caption, "House Code " + State().gHouseCode);
  EXPECT_FALSE(form.At("aCreateHouseCode").enabled);
  form.SetField("aPlaylistTargetOption", "1");
  EXPECT_EQ(form.At("aPlaylistTargetOption").value, "1");
}

TEST_F(SetupActionsTest, ChoosersStayBelowTheirRootsAndTakeOnlyRealEntries) {
  const fs::path library = home_ / "library";
  fs::create_directories(library / "Rock" / "Live");
  fs::create_directories(home_ / "outside");
  fs::create_directory_symlink(home_ / "outside", library / "escape");
  test::WriteFile(home_ / "Data" / "other.mdb", "x");
  test::WriteFile(home_ / "Data" / "notes.txt", "x");
  SetSetting("LibraryRoot", library.string());
  SetupForm& form = Opened();

  form.Dispatch("aLibraryRoot_DblClick");
  ASSERT_TRUE(form.ChooserShown().IsOpen());
  EXPECT_EQ(form.ChooserShown().Title(), "Please select a Library Root folder");
  EXPECT_EQ(form.ChooserShown().Folder(), fs::weakly_canonical(library).string());
  EXPECT_EQ(form.ChooserShown().Subfolders(), std::vector<std::string>{"Rock"});  // the link is not offered
  for (const char* refused : {"Chooser_Enter ..", "Chooser_Enter Rock/Live", "Chooser_Enter escape",
                              "Chooser_Enter Ro\x01ck", "Chooser_Enter missing"}) {
    form.Dispatch(refused);
    EXPECT_EQ(form.ChooserShown().Folder(), fs::weakly_canonical(library).string()) << refused;
  }
  form.Dispatch("Chooser_Enter Rock");
  form.Dispatch("Chooser_Up");
  form.Dispatch("Chooser_Up");  // not above the root
  form.Dispatch("Chooser_Enter Rock");
  form.Dispatch("Chooser_Choose");
  EXPECT_FALSE(form.ChooserShown().IsOpen());
  EXPECT_EQ(form.At("aLibraryRoot").value, (fs::weakly_canonical(library) / "Rock").string());

  const std::string database = form.At("aLibraryDatabase").value;
  form.Dispatch("aLibraryDatabase_DblClick");
  EXPECT_EQ(form.ChooserShown().Files(), (std::vector<std::string>{"kvoMusic.mdb"}));
  form.Dispatch("Chooser_Cancel");
  EXPECT_EQ(form.At("aLibraryDatabase").value, database);
  form.Dispatch("aLibraryDatabase_DblClick");
  form.Dispatch("Chooser_Up");
  form.Dispatch("Chooser_File Data/other.mdb");
  form.Dispatch("Chooser_File notes.txt");
  EXPECT_EQ(form.At("aLibraryDatabase").value, database);
  form.Dispatch("Chooser_File other.mdb");
  EXPECT_EQ(form.At("aLibraryDatabase").value, (fs::weakly_canonical(home_) / "Data" / "other.mdb").string());
}

TEST_F(SetupActionsTest, ASliMP3RowExplainsItsSyntaxInsteadOfChoosing) {
  SetSetting("PlayerCountSliMP3", "1");
  SetupForm& form = Opened();
  form.Dispatch("aExe_DblClick 0");
  EXPECT_FALSE(form.ChooserShown().IsOpen());
  EXPECT_EQ(form.At("aExe0").tooltip, "Syntax ComputerName:PlayerName   PlayerName may be IP");
}

TEST_F(SetupActionsTest, PickedColoursBecomeCustomColours) {
  SetupForm& form = Opened();
  EXPECT_EQ(form.CustomColours()[0], 0);
  form.SetField("aTch", "FF0000");
  form.SetField("aTcb", "00FF00");
  form.SetField("aTcc", "not a colour");
  EXPECT_EQ(form.CustomColours()[0], 0x00FF00);
  EXPECT_EQ(form.CustomColours()[1], 0x0000FF);
  EXPECT_EQ(form.CustomColours()[2], 0);
}

class PlaylistSelectionTest : public SetupActionsTest {
 protected:
  void SetUp() override {
    pla_ = home_ / "pla";
    m3u_ = home_ / "m3u";
    for (const char* file : {"Rock.pla", "Rock.PLA", "Jazz.pla", "notes.txt"}) test::WriteFile(pla_ / file, "x");
    test::WriteFile(m3u_ / "Rock.m3u", "x");
    SetSetting("PlayListPath", pla_.string());
    SetSetting("PlayListPath2", m3u_.string());
  }
  db::Database Library() { return db::Database::Open(Started().settings.gLibraryDatabase); }
  void AddRow(const std::string& name, const std::string& type, bool browser, bool device, bool automatic = false) {
    Library().ExecuteCommand(
        "INSERT INTO Playlists (FilePath, Filename, Type, DeviceCode, Browser, Device, AutoGenre, AutoArtist) "
        "VALUES ('old/', ?, ?, '', ?, ?, ?, 0)",
        name, type, browser ? 1 : 0, device ? 1 : 0, automatic ? 1 : 0);
  }
  // "name|type|browser|device|FilePath" per row, in table order.
  std::vector<std::string> Rows() {
    db::Database database = Library();
    db::Statement rows =
        database.Prepare("SELECT Filename, Type, Browser, Device, FilePath FROM Playlists ORDER BY ID");
    std::vector<std::string> out;
    while (rows.Step()) {
      out.push_back(rows.GetText(0) + "|" + rows.GetText(1) + "|" + std::to_string(rows.GetInt(2)) + "|" +
                    std::to_string(rows.GetInt(3)) + "|" + rows.GetText(4));
    }
    return out;
  }
  fs::path pla_;
  fs::path m3u_;
};

TEST_F(PlaylistSelectionTest, TheListsShowTheFoldersAndUpdateRewritesTheTable) {
  AddRow("Rock", "pla", true, false);
  AddRow("Gone", "pla", true, false);              // no file: deleted
  AddRow("Rock", "pla", false, false);             // second row of the same playlist: deleted
  AddRow("Auto Jazz", ".pla", true, false, true);  // the maintenance program's: kept
  AddRow("Jazz", ".pla", true, false);             // its form of the type matches the file
  SetupForm& form = Opened();
  ASSERT_TRUE(form.IsLoaded());
  EXPECT_EQ(form.At("aAvailablePlaylists").items, (std::vector<std::string>{"Rock.PLA", "notes.txt"}));
  EXPECT_EQ(form.At("aSelectedPlaylists").items, (std::vector<std::string>{"Jazz", "Rock"}));
  EXPECT_EQ(form.At("aAvailablePlaylists").value, "0");

  form.SetField("aAvailablePlaylists", "1");
  form.Dispatch("aAvailablePlaylists_DblClick");  // notes.txt chosen for the browser
  EXPECT_EQ(form.At("aAvailablePlaylists").items, (std::vector<std::string>{"Rock.PLA"}));
  form.SetField("aPlaylistOption", "1");
  form.Dispatch("aPlaylistOption_Click");
  EXPECT_EQ(form.At("aSameAs").caption, "Same as pla");
  EXPECT_EQ(form.At("aAvailablePlaylists").items, (std::vector<std::string>{"Rock"}));
  form.Dispatch("aSameAs_Click");  // m3u entries for the chosen pla names
  EXPECT_EQ(form.At("aSelectedPlaylists").items, (std::vector<std::string>{"Jazz", "Rock", "notes.txt"}));
  ASSERT_TRUE(form.Update());
  const std::string pla = pla_.string() + "/";
  const std::string m3u = m3u_.string() + "/";
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "Rock|pla|1|0|" + pla, "Auto Jazz|.pla|1|0|old/", "Jazz|.pla|1|0|" + pla,
                        "Jazz|m3u|1|0|" + m3u, "Rock|m3u|1|0|" + m3u, "Rock.PLA|pla|0|0|" + pla,
                        "notes.txt|pla|1|0|" + pla, "notes.txt|m3u|1|0|" + m3u}));
}

TEST_F(PlaylistSelectionTest, AnUnreadableFolderKeepsItsRowsAndAnEmptiedBoxDropsThem) {
  AddRow("Rock", "pla", true, false);
  AddRow("Rock", "m3u", true, false);
  SetSetting("PlayListPath2", (home_ / "missing").string());
  SetupForm& form = Opened();
  EXPECT_TRUE(LoggedStarting("kvoMusic", "BuildPlaylistRecordset"));
  form.SetField("aPlaylistPath", "");
  ASSERT_TRUE(form.Update());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Rock|m3u|1|0|old/"}));
}

// A post carries only what it names: a field it lacks keeps its setting, so
// a folder setting left out of a post neither empties nor drops the
// playlists chosen from that folder; a field posted empty is still applied.
TEST_F(PlaylistSelectionTest, APartialPostChangesOnlyWhatItCarries) {
  AddRow("Rock", "pla", true, false);
  AddRow("Rock", "m3u", true, false);
  SetSetting("LibraryRoot", (home_ / "Music").string());
  SetSetting("PlayerCountWinamp", "1");
  SetSetting("Winamp1", "1");
  SetSetting("Winamp1Exe", "/opt/winamp/winamp.exe");
  SetSetting("imgPath", "/kvoMusic/images/");
  SetSetting("burn", "1");
  SetSetting("num", "12");
  SetupSession session(Started(), services_);
  session.Get(SetupSession::Clock::now());

  MapFields post;
  post.fields = {{"token", session.Token()}, {"aTch", "FF0000"}, {"aNum", ""}, {"event", "aUpdate_Click"}};
  session.Post(post, SetupSession::Clock::now());
  EXPECT_FALSE(session.Form().IsOpen());
  EXPECT_EQ(Stored("tch"), "FF0000");
  EXPECT_EQ(Stored("num"), "");
  const std::pair<const char*, std::string> kept[] = {
      {"PlayListPath", pla_.string()},
      {"PlayListPath2", m3u_.string()},
      {"LibraryRoot", (home_ / "Music").string()},
      {"PlayerCountWinamp", "1"},
      {"Winamp1", "1"},
      {"Winamp1Exe", "/opt/winamp/winamp.exe"},
      {"imgPath", "/kvoMusic/images/"},
      {"burn", "1"},
  };
  for (const auto& [key, value] : kept) EXPECT_EQ(Stored(key), value) << key;
  const std::string pla = pla_.string() + "/";
  const std::string m3u = m3u_.string() + "/";
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Rock|pla|1|0|" + pla, "Rock|m3u|1|0|" + m3u, "Jazz|pla|0|0|" + pla,
                                              "Rock.PLA|pla|0|0|" + pla, "notes.txt|pla|0|0|" + pla}));
}

}  // namespace
}  // namespace kvo::setup
