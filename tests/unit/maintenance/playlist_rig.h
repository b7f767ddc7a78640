#pragma once

// A maintenance run over a temporary host folder with a real library database
// (the library's own schema), a .pla folder "Lists" and an .m3u folder "M3u".
// Operations other than the playlist ones do nothing unless a test gives them
// work.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host_folder.h"
#include "library/library_schema.h"
#include "maintenance/run/library_form.h"
#include "platform/db/database.h"
#include "test_steps.h"

namespace kvo::maintenance::testing {

class PlaylistRig : public ::testing::Test {
 protected:
  PlaylistRig() {
    folder_.Write("Config/settings.ini", "[Plugins]\nkvoMusic=1\n");
    std::filesystem::create_directories(folder_.Path() / "Lists");
    std::filesystem::create_directories(folder_.Path() / "M3u");
    std::filesystem::create_directories(folder_.Path() / "Music");
    EXPECT_TRUE(library::InitLibraryDatabase(DatabasePath().string(),
                                             KVO_SOURCE_DIR "/data/Data/kvoMusic/Genre.txt", {}));
  }

  std::filesystem::path DatabasePath() const { return folder_.Path() / "lib.db"; }
  std::string Lists() const { return (folder_.Path() / "Lists").string() + "/"; }

  // Runs SQL on the library (fixture text written in the test).
  void Sql(const std::string& script) {
    db::Database db = db::Database::Open(DatabasePath());
    db.ExecuteScript(script);
  }

  // Runs one maintenance run with these lines of section Corvane (the
  // database and both playlist folders are set), with random_seed_ when set.
  // `prepare` can replace steps.
  RunOutcome Run(const std::string& settings, const std::function<void(TestSteps&)>& prepare = {}) {
    const std::string base = folder_.Path().string();
    folder_.Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=" + base + "/lib.db\nPlayListPath=" + base +
                                             "/Lists\nPlayListPath2=" + base + "/M3u\n" + settings);
    TestSteps steps;
    steps.OnlyRun({"CapturePlaylists", "RefreshPlaylist", "CreateNewPlaylists", "aPlaToM3u_Click",
                   "M3uToPla"});
    if (prepare) prepare(steps);
    LibraryForm form(
        host_, display_, [this] {
          std::tm t{};
          t.tm_year = 126;
          t.tm_mday = 1;
          t.tm_sec = ticks_++;  // every backup gets a name of its own
          return t;
        },
        steps.Table());
    if (random_seed_) form.FixRandomSeed(*random_seed_);
    return form.Form_Load();
  }

  // The reconcile run (library folder set), every phase but the playlist ones doing nothing.
  std::string ReconcileSettings() const { return "Reconcile=1\nLibraryRoot=" + (folder_.Path() / "Music").string() + "\n"; }

  std::string Read(const std::string& relative) const { return test::ReadFile(folder_.Path() / relative); }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(folder_.Path() / relative); }
  void Write(const std::string& relative, const std::string& text) { folder_.Write(relative, text); }

  // Every file of a folder of the host folder by name, with its content.
  std::map<std::string, std::string> Files(const std::string& relative) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() / relative)) {
      files.emplace(entry.path().filename().string(), test::ReadFile(entry.path()));
    }
    return files;
  }

  // The expected files of a golden case (tests/unit/maintenance/golden/NAME).
  // With KVO_UPDATE_GOLDEN set in the environment, `actual` is written there first.
  static std::map<std::string, std::string> Golden(const std::string& name,
                                                   const std::map<std::string, std::string>& actual) {
    const std::filesystem::path folder = std::filesystem::path(KVO_SOURCE_DIR) / "tests/unit/maintenance/golden" / name;
    if (std::getenv("KVO_UPDATE_GOLDEN") != nullptr) {
      std::filesystem::remove_all(folder);
      for (const auto& [file, text] : actual) test::WriteFile(folder / file, text);
    }
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      files.emplace(entry.path().filename().string(), test::ReadFile(entry.path()));
    }
    return files;
  }

  // The host log's messages of source "kvoMusic".
  std::vector<std::string> Log() const { return test::MessagesFrom(folder_.LogLines(), "kvoMusic"); }

  HostFolder folder_;
  AutomationHost host_{folder_.Path()};
  ProgressDisplay display_{nullptr, false};
  int ticks_ = 0;
  std::optional<std::uint32_t> random_seed_;
};

}  // namespace kvo::maintenance::testing
