#pragma once

// A whole maintenance run on temporary folders: a host folder with the
// plug-in enabled, a library database with the real schema and a few genre
// names, intake, library, cover and playlist folders, and the run with its
// real operations. MP3 fixtures are a few hundred bytes of "audio" with an
// ID3v1.1 tag written by the program's own tag writer.

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_folder.h"
#include "library/library_schema.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/run/library_form.h"
#include "maintenance/tags/genre_table.h"
#include "platform/db/database.h"
#include "test_steps.h"

namespace kvo::maintenance::testing {

inline std::tm RigTime() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_hour = 21;
  t.tm_min = 49;
  t.tm_sec = 20;
  return t;
}
inline constexpr const char* kRigTimeText = "2026-12-13 21:49:20";

class LibraryRig {
 public:
  LibraryRig() {
    folder.Write("Config/settings.ini", "[Plugins]\nkvoMusic=1\n");
    for (const char* name : {"Intake", "Library", "Covers", "Lists", "M3u"}) {
      std::filesystem::create_directories(folder.Path() / name);
    }
    db::Database db = Db(db::OpenMode::kCreate);
    for (const library::TableDef& table : library::LibraryTables()) library::CreateTable(db, table.name, table.columns);
    db.ExecuteScript(
        "INSERT INTO SpinnerGenre (GenreID, Genre) VALUES (17, 'Rock'), (8, 'Jazz'), (12, 'Other'), (0, 'Blues')");
  }

  std::string P(const std::string& relative) const { return (folder.Path() / relative).string(); }

  db::Database Db(db::OpenMode mode = db::OpenMode::kReadWrite) const {
    return db::Database::Open(folder.Path() / "lib.db", mode);
  }

  // Runs the maintenance program once with these settings lines, then the
  // rig's database and playlist folders (the first of two equal keys counts).
  RunOutcome Run(const std::string& settings, const std::function<void(TestSteps&)>& prepare = {}) {
    folder.Write("Config/kvoMusic.ini", "[Corvane]\n" + settings + "Vazodo_CDJ_DB=" + P("lib.db") +
                                            "\nPlayListPath=" + P("Lists") + "\nPlayListPath2=" + P("M3u") + "\n");
    std::filesystem::remove(folder.Path() / "Logs" / "host.log");
    ProgressDisplay run_display(nullptr, false);
    TestSteps steps;
    if (prepare) prepare(steps);
    LibraryForm form(
        host, run_display, [] { return RigTime(); }, steps.Table());
    const RunOutcome outcome = form.Form_Load();
    item = run_display.Item();
    return outcome;
  }

  // A run's preparation that leaves only the named operations (and the
  // download-table genres) to do anything: every other one does nothing.
  static std::function<void(TestSteps&)> Only(std::vector<std::string> names) {
    names.push_back("PopulateGenre");
    return [names = std::move(names)](TestSteps& steps) { steps.OnlyRun(names); };
  }

  // An MP3 file of 300 bytes of audio and, unless `tag` is empty, that tag
  // (an ID3TagText) written by the tag writer.
  std::string Mp3(const std::string& relative, const std::string& tag = "") {
    const std::string path = folder.Write(relative, std::string(300, '\x55')).string();
    if (!tag.empty()) {
      db::Database db = Db();
      DatabaseGenreTable genres(db);
      WriteID3(log, genres, path, tag);
    }
    return path;
  }

  std::string Tag(const std::string& path) {
    db::Database db = Db();
    DatabaseGenreTable genres(db);
    return ReadID3(log, genres, path);
  }

  std::vector<std::string> LogLines() const { return folder.LogLines(); }

  // The rows of a query, each as its columns joined by "|", null as "null".
  std::vector<std::string> Rows(const std::string& sql) const {
    db::Database db = Db();
    db::Statement read = db.Prepare(sql);
    std::vector<std::string> rows;
    while (read.Step()) {
      std::string row;
      for (int i = 0; i < read.ColumnCount(); ++i) {
        row += (i ? "|" : "") + (read.IsNull(i) ? std::string("null") : read.GetText(i));
      }
      rows.push_back(row);
    }
    return rows;
  }

  HostFolder folder;
  AutomationHost host{folder.Path()};
  ProgressDisplay display{nullptr, false};
  AbortFlag abort;
  Logger log{&host, display, abort};
  std::string item;  // the item line when the last run ended
};

}  // namespace kvo::maintenance::testing
