#pragma once

// The one mode of a run, picked from the nine mode flags by a fixed order of
// tests: the first test that holds decides.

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

}  // namespace kvo::maintenance
