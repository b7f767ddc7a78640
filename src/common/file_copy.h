#pragma once

// Whole files copied: in the kernel where the two files' systems allow it,
// else through a buffer, into a new file beside the target that is renamed
// over it once whole (as ReplaceFileContents writes), so a full disk never
// loses the target's old contents nor leaves a cut copy. A failure carries
// the reason the system gave (a full disk, a file too large), not a general
// input/output error.

#include <filesystem>

namespace kvo {

// How CopyFileWhole copies.
struct WholeCopy {
  // A target that exists stays as it is: nothing is copied.
  bool keep_existing = false;
  // The copy gets the source's modification time (else the time it is made).
  bool keep_time = false;
};

// Copies the file `source` (a link followed) to `target`, created or
// replaced, with the source's permissions (before the umask). True when it
// was copied; false when `how.keep_existing` kept a target that exists.
// Throws std::system_error with the failing call's error: "cannot open
// SOURCE: reason", "cannot create|write|replace TARGET: reason".
bool CopyFileWhole(const std::filesystem::path& source, const std::filesystem::path& target,
                   const WholeCopy& how = {});

// The same from the open file `source` (its whole contents, wherever its
// offset stands; the offset is left as it was).
bool CopyFileWhole(int source, const std::filesystem::path& target, const WholeCopy& how = {});

}  // namespace kvo
