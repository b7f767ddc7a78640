/*
 * Converts .pla playlists into .m3u files of the same base name. aPlaToM3u_Click walks the .pla
 * folder and hands each playlist to PlaToM3u, which reads all lines, opens the target and then
 * resolves entry after entry through the database. Each step runs in a trap of its own, so a bad
 * entry costs only itself, and later steps look at what the earlier ones left behind to see
 * whether they can go on.
 */
#include "maintenance/pla_to_m3u.h"

#include <fstream>
#include <stdexcept>

#include "maintenance/folder_listing.h"
#include "maintenance/library_form.h"
#include "maintenance/playlist_files.h"
#include "platform/db/database.h"
#include "players/m3u/m3u_track_writer.h"

namespace kvo::maintenance {
namespace {

namespace fs = std::filesystem;

// Writes the two lines of one track; a failure is logged and the track left out.
void WriteM3uTrack(LibraryForm& form, std::ostream& out, const std::string& cdjid, std::int64_t track) {
  ErrorTrap trap(form.Log(), "WriteM3uTrack cdjid=" + cdjid + ", tracknum=" + std::to_string(track) + " ");
  trap.SetDescriptionInMessage(true);
  trap.Line(10, [&] { m3u::WriteM3uTrack(form.Connection(), out, cdjid, track); });
}

// The track numbers of an album, in table order.
std::vector<std::int64_t> AlbumTracks(db::Database& db, const std::string& cdjid) {
  std::vector<std::int64_t> tracks;
  db::Statement rows = db.Prepare("SELECT Track FROM Tracks WHERE CDJID = ? COLLATE NOCASE ORDER BY ID");
  rows.BindAll(cdjid);
  while (rows.Step()) {
    // Rows whose track number is null or text are passed over, so the album's other tracks are
    // still written.
    if (rows.GetValue(0).IsNumber()) tracks.push_back(rows.GetInt(0));
  }
  return tracks;
}

}  // namespace

std::string M3uFileName(const std::string& pla_name) {
  if (!HasExtension(pla_name, ".pla")) return pla_name;
  // The four characters cut are the extension found above: "Rock001.pla" gives "Rock001.m3u".
  return pla_name.substr(0, pla_name.size() - 4) + ".m3u";
}

void PlaToM3u(LibraryForm& form, const fs::path& pla_file) {
  ErrorTrap trap(form.Log(), "PlaToM3u");
  const std::string name = pla_file.filename().string();
  std::vector<std::string> lines;
  trap.Line(10, [&] { lines = ReadTextLines(pla_file); });
  trap.Line(20, [&] { form.Log().SetItem("1. Playlist " + name); });
  // The first line is the header, so fewer than two lines mean no entries. Leaving here, before
  // the target is opened, keeps an existing .m3u from being truncated.
  if (lines.size() < 2) return;
  const fs::path folder = SettingFolder(form.Settings().gPlayListPath2);
  std::ofstream out;
  trap.Line(30, [&] {
    if (!FolderExists(folder)) throw std::runtime_error("the .m3u folder " + folder.string() + " does not exist");
    out.open(folder / M3uFileName(name), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + (folder / M3uFileName(name)).string());
    m3u::WriteM3uHeader(out);
  });
  // The trap does not pass the error on, so the unopened stream is the sign that the folder was
  // missing or the file could not be created.
  if (!out.is_open()) return;
  // Starts at 1 to pass over the header line.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> parts = EntryParts(lines[i]);
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) continue;
    const std::string& cdjid = parts[0];
    // A .pla entry counts tracks from 0 and the library from 1, hence the + 1 below: "X 0" asks
    // for track 1 of album X. The number -1 stands for the whole album and is handled after this
    // branch.
    if (parts[1] != "-1") {
      // A line whose number is no 16-bit number is logged and passed over.
      trap.Line(40, [&] { WriteM3uTrack(form, out, cdjid, std::int64_t{EntryNumber(parts[1])} + 1); });
      continue;
    }
    // Stays empty when the query fails, so the album then adds nothing and the next entry follows.
    std::vector<std::int64_t> tracks;
    trap.Line(50, [&] { tracks = AlbumTracks(form.Connection(), cdjid); });
    for (const std::int64_t track : tracks) WriteM3uTrack(form, out, cdjid, track);
  }
  // Closing flushes the buffered text, so a full disk may show only now; the stream is tested
  // after the close for that reason.
  trap.Line(60, [&] {
    out.close();
    if (!out) throw std::runtime_error("cannot write " + (folder / M3uFileName(name)).string());
  });
}

void aPlaToM3u_Click(LibraryForm& form) {
  LeavingTrap trap(form.Log(), "aPlaToM3u_Click");
  trap.Run([&] {
    trap.At(10);
    const fs::path folder = SettingFolder(form.Settings().gPlayListPath);
    if (!FolderExists(folder)) throw std::runtime_error("the .pla folder " + folder.string() + " does not exist");
    trap.At(20);
    for (const fs::path& file : ListFiles(folder)) {
      trap.At(30);
      form.Log().LetPendingEventsRun();
      // Tested once per directory entry, right after pending events had their turn, so a playlist
      // already begun is converted to its end.
      if (form.Abort().IsSet()) return;
      if (!HasExtension(file, ".pla")) continue;
      trap.At(40);
      PlaToM3u(form, file);
    }
  });
}

void M3uToPla(LibraryForm&) {}

}  // namespace kvo::maintenance
