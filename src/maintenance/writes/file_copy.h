#pragma once

// Whole files copied as the maintenance run copies them (imports, backups):
// in the kernel where the two files' systems allow it, else through a
// buffer. A failure carries the reason the system gave (a full disk, a file
// too large), not a general input/output error.

#include <sys/types.h>

#include <filesystem>

namespace kvo::maintenance {

// Copies `size` bytes of the open file `in`, from where it stands, to the
// open file `out`. Throws std::system_error with the failing call's error.
void CopyFileBytes(int in, int out, off_t size);

// Copies the file `source` to `target`, created or replaced, with the
// source's permissions. Throws std::system_error; a target that could not be
// written whole is removed.
void CopyFileTo(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kvo::maintenance
