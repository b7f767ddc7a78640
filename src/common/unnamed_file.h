#pragma once

#include <sys/types.h>

#include <filesystem>

#include "common/file_descriptor.h"

namespace kvo {

// A file written without a name and named once whole: a reader never sees it
// half written, and a program killed while writing it leaves nothing behind.

// An unnamed file in `folder` (O_TMPFILE), open for writing with `mode`; not
// open where the system or the folder's file system cannot make one.
FileDescriptor OpenUnnamedFile(const std::filesystem::path& folder, mode_t mode);

// Gives the unnamed file `fd` the name `path`. False, errno set, when that
// fails: EEXIST when `path` exists, which keeps what it was.
bool NameUnnamedFile(int fd, const std::filesystem::path& path);

}  // namespace kvo
