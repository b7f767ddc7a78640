// The .pla playlist's entry lines as the album picker's save and the
// maintenance program convert them to .m3u, over a small library. The .m3u
// is the header and two lines per track, each track's sound file one the
// library holds; a failing step throws only the errors its caller logs.

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1252.h"
#include "common/text.h"
#include "common/vb_error.h"
#include "fuzz_target.h"
#include "library/library_schema.h"
#include "library/pla_to_m3u.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace {

kvo::db::Database& Library() {
  static kvo::db::Database db = [] {
    kvo::db::Database made =
        kvo::db::Database::Open(kvo::fuzz::ProcessFolder("pla_entries") / "library.mdb", kvo::db::OpenMode::kCreate);
    const kvo::library::TableDef* tracks = kvo::library::FindLibraryTable("Tracks");
    kvo::library::CreateTable(made, tracks->name, tracks->columns);
    made.ExecuteScript(
        "INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile) VALUES"
        " ('AB', 1, 'Intro', 'Band', 3, 0, '/music/AB/01.mp3'), ('AB', 2, 'Short', 'Band', 0, 45, '/music/AB/02.mp3'),"
        " ('AB', 3, 'Unknown', 'Band', NULL, NULL, '/music/AB/03.mp3'), ('ab', 4, 'Silent', 'Band', 1, 0, ''),"
        " ('CD', 2, 'Endless', 'Zed', 600, 0, '/music/CD/02.mp3'), ('CD', 'x', 'Odd', 'Zed', 1, 1, '/music/CD/x.mp3');");
    return made;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = kvo::Split(kvo::DecodeText(kvo::fuzz::Bytes(data, size)), "\n");
  std::ostringstream out;
  kvo::library::WritePlaAsM3u(Library(), out, lines,
                              [](kvo::library::PlaStep, const std::string&, std::int64_t, const std::function<void()>& body) {
                                try {
                                  body();
                                } catch (const kvo::VbError&) {
                                  // A number that is no 16-bit number, a length that overflows.
                                }
                              });

  static const std::set<std::string> sound_files = {"/music/AB/01.mp3", "/music/AB/02.mp3", "/music/AB/03.mp3",
                                                    "/music/CD/02.mp3"};
  const std::vector<std::string> written = kvo::Split(out.str(), "\n");
  KVO_FUZZ_CHECK(written.size() % 2 == 0 && written.front() == "#EXTM3U" && written.back().empty());
  for (std::size_t i = 1; i + 1 < written.size(); i += 2) {
    KVO_FUZZ_CHECK(written[i].starts_with("#EXTINF:"));
    KVO_FUZZ_CHECK(sound_files.contains(written[i + 1]));
  }
  return 0;
}
