#pragma once

// The one mode of a run, picked from the nine mode flags by a fixed order of
// tests: the first test that holds decides.

#include <string>

namespace kvo::maintenance {

struct RunSettings;

enum class RunMode {
  ID3Update,
  AddFiles,
  ID3Write,
  AlbumPicker,
  PlaToM3u,
  MakeRemote,
  M3uToPla,
  Reconcile,
  None
};

RunMode ChooseMode(const RunSettings& settings) noexcept;

// Why no mode runs: "no mode is set: nothing was done", or the mode flag set
// whose mode needs LibraryRoot, which is not set. When the run finished
// `tags_finished` tags a run before it left unwritten, it says that this is
// all it did.
std::string WhyNoMode(const RunSettings& settings, int tags_finished = 0);

}  // namespace kvo::maintenance
