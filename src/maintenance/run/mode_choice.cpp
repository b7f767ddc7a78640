/*
 * Turns the mode flags into one mode, or into the reason there is none. WhyNoMode does not look at
 * the library root itself, so it fits only settings for which ChooseMode returned None.
 */
#include "maintenance/run/mode_choice.h"

#include <utility>

#include "maintenance/settings/run_settings.h"

namespace kvo::maintenance {

RunMode ChooseMode(const RunSettings& s) noexcept {
  const bool library = !s.gLibraryRoot.empty();
  // Without a library root these three flags are passed over, not refused: ID3Update and Reconcile
  // both set then give Reconcile.
  if (library && s.mID3Update) return RunMode::ID3Update;
  if (library && s.mAddFiles) return RunMode::AddFiles;
  if (library && s.mID3Write) return RunMode::ID3Write;
  if (s.mAlbumPicker) return RunMode::AlbumPicker;
  if (s.mPlaToM3u) return RunMode::PlaToM3u;
  if (s.mMakeRemote) return RunMode::MakeRemote;
  if (s.mM3uToPla) return RunMode::M3uToPla;
  if (s.mReconcile) return RunMode::Reconcile;
  return RunMode::None;
}

std::string WhyNoMode(const RunSettings& s, int tags_finished) {
  const std::string done =
      tags_finished == 0 ? std::string("nothing was done")
                         : "the run only wrote the " + std::to_string(tags_finished) +
                               (tags_finished == 1 ? " tag" : " tags") + " a run before it left unfinished";
  // Same order as ChooseMode, so with AddFiles and ID3Write both set the text names AddFiles.
  for (const auto& [set, key] : {std::pair{s.mID3Update, "ID3Update"}, std::pair{s.mAddFiles, "AddFiles"},
                                 std::pair{s.mID3Write, "ID3Write"}}) {
    if (set) return std::string(key) + " is set, but LibraryRoot is not: " + done;
  }
  return "no mode is set: " + done;
}

}  // namespace kvo::maintenance
