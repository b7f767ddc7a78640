/*
 * Maps the settings flags to a single run mode, and a mode to its step-list entry and its name.
 */
#include "maintenance/mode_choice.h"

#include "maintenance/run_settings.h"

namespace kvo::maintenance {

RunMode ChooseMode(const RunSettings& s) noexcept {
  const bool library = !s.gLibraryRoot.empty();
  // The first three modes also need a library root. With an empty root their flags are passed over
  // and not refused: ID3Update and PlaToM3u both set then give PlaToM3u, while with a root they
  // give ID3Update.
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

int ModeEntry(RunMode mode) noexcept {
  // The switch names each mode and has no default, so a compiler can warn when a new one is left
  // out. The return after it covers a value outside the enumeration.
  switch (mode) {
    case RunMode::ID3Update: return 14;
    case RunMode::AddFiles: return 16;
    case RunMode::ID3Write: return 13;
    case RunMode::AlbumPicker: return 10;
    case RunMode::PlaToM3u: return 11;
    case RunMode::MakeRemote: return 15;
    case RunMode::M3uToPla: return 12;
    case RunMode::Reconcile:
    case RunMode::None: return -1;
  }
  return -1;
}

std::string_view ModeName(RunMode mode) noexcept {
  switch (mode) {
    case RunMode::ID3Update: return "ID3Update";
    case RunMode::AddFiles: return "AddFiles";
    case RunMode::ID3Write: return "ID3Write";
    case RunMode::AlbumPicker: return "AlbumPicker";
    case RunMode::PlaToM3u: return "PlaToM3u";
    case RunMode::MakeRemote: return "MakeRemote";
    case RunMode::M3uToPla: return "M3uToPla";
    case RunMode::Reconcile: return "Reconcile";
    case RunMode::None: return "none";
  }
  return "none";
}

}  // namespace kvo::maintenance
