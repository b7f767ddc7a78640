#pragma once

// The one mode of a run, picked from the nine mode flags by a fixed order of
// tests: the first test that holds decides.

#include <string_view>

namespace kvo::maintenance {

struct RunSettings;

enum class RunMode { ID3Update,
                     AddFiles,
                     ID3Write,
                     AlbumPicker,
                     PlaToM3u,
                     MakeRemote,
                     M3uToPla,
                     Reconcile,
                     None };

RunMode ChooseMode(const RunSettings& settings) noexcept;

// The step-list entry the mode shows (-1 for the reconcile run and for none).
int ModeEntry(RunMode mode) noexcept;

std::string_view ModeName(RunMode mode) noexcept;

}  // namespace kvo::maintenance
