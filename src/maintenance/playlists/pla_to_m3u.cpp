#include "maintenance/playlists/pla_to_m3u.h"

#include <functional>
#include <span>
#include <sstream>
#include <stdexcept>

#include "common/replaced_file.h"
#include "library/pla_to_m3u.h"
#include "maintenance/folders/folder_listing.h"
#include "maintenance/playlists/playlist_files.h"
#include "maintenance/run/library_form.h"

namespace kvo::maintenance {
namespace {

namespace fs = std::filesystem;

// Runs the writing of one track; a failure is logged and the track left out.
void TrackLine(LibraryForm& form, const std::string& cdjid, std::int64_t track, const std::function<void()>& write) {
  ErrorTrap trap(form.Log(), "WriteM3uTrack cdjid=" + cdjid + ", tracknum=" + std::to_string(track) + " ");
  trap.SetDescriptionInMessage(true);
  trap.Line(10, write);
}

}  // namespace

std::string M3uFileName(const std::string& pla_name) {
  if (!HasExtension(pla_name, ".pla")) return pla_name;
  return pla_name.substr(0, pla_name.size() - 4) + ".m3u";
}

void PlaToM3u(LibraryForm& form, const library::PlaTrackTable& tracks, const fs::path& pla_file, Progress place) {
  ErrorTrap trap(form.Log(), "PlaToM3u");
  const std::string name = pla_file.filename().string();
  std::vector<std::string> lines;
  trap.Line(10, [&] { lines = ReadTextLines(pla_file); });
  trap.Line(20, [&] { form.Log().SetItem("1. Playlist " + name, place); });
  if (lines.size() < 2) return;
  const fs::path folder = SettingFolder(form.Settings().gPlayListPath2);
  bool ready = false;
  trap.Line(30, [&] {
    if (!FolderExists(folder)) throw std::runtime_error("the .m3u folder " + folder.string() + " does not exist");
    ready = true;
  });
  if (!ready) return;
  // The new playlist is made whole in memory, then written beside the old one
  // and moved over it: a full disk or a killed run leaves the old one whole.
  std::ostringstream out;
  // A line whose number is no 16-bit number is logged and passed over.
  library::WritePlaAsM3u(tracks, out, std::span<const std::string>(lines).subspan(1),
                         [&](library::PlaStep step, const std::string& cdjid, std::int64_t track,
                             const std::function<void()>& body) {
                           switch (step) {
                             case library::PlaStep::kTrackNumber: trap.Line(40, body); break;
                             case library::PlaStep::kAlbumTracks: trap.Line(50, body); break;
                             case library::PlaStep::kTrack: TrackLine(form, cdjid, track, body); break;
                           }
                         });
  trap.Line(60, [&] { ReplaceFileContents(folder / M3uFileName(name), out.view()); });
}

void aPlaToM3u_Click(LibraryForm& form) {
  LeavingTrap trap(form.Log(), "aPlaToM3u_Click");
  trap.Run([&] {
    trap.At(10);
    // A folder setting that names no folder is said once, not once for each playlist.
    const RunSettings& settings = form.Settings();
    for (const auto& [key, setting] : {std::pair{"PlayListPath", &settings.gPlayListPath},
                                       std::pair{"PlayListPath2", &settings.gPlayListPath2}}) {
      if (const auto why = WhyNoSettingFolder(key, *setting)) {
        form.Log().LogMessage("kvoMusic", *why + ": no playlist was converted");
        return;
      }
    }
    const fs::path folder = SettingFolder(settings.gPlayListPath);
    trap.At(20);
    const std::vector<fs::path> files = ListFiles(folder);
    trap.At(25);
    const library::PlaTrackTable tracks = library::PlaTrackTable::Read(form.Connection());
    for (std::size_t n = 0; n < files.size(); ++n) {
      trap.At(30);
      form.Log().LetPendingEventsRun();
      if (form.Abort().IsSet()) return;
      if (!HasExtension(files[n], ".pla")) continue;
      trap.At(40);
      PlaToM3u(form, tracks, files[n], {n + 1, files.size()});
    }
  });
}

void M3uToPla(LibraryForm&) {}

}  // namespace kvo::maintenance
