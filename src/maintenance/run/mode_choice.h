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
// whose mode needs LibraryRoot, which is not set.
std::string WhyNoMode(const RunSettings& settings);

}  // namespace kvo::maintenance
