#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "common/function_ref.h"

namespace kvo {

// How ReplaceFileContents writes the new contents.
struct Replacement {
  // Synced: the new contents are on the disk (fdatasync) before they take the
  // file's name, so that after a crash of the system the file holds the old
  // contents or the new, whole. Not synced (the default): a crash of the
  // system soon after may leave the file empty or short; a crash of the
  // program never does. Either way the rename itself is not synced: a crash
  // of the system may lose it, leaving the old contents.
  bool synced = false;
  // The permissions of a new file, before the umask.
  mode_t mode = 0666;
  // A file that exists is kept as it is: the new contents are dropped.
  bool keep_existing = false;
};

// Puts `text` in place of `file`'s contents: written whole to a new file
// beside it, then renamed over it, so a reader sees the old contents or the
// new, never half of them. The new file is unnamed until whole where the
// system allows, else written under the temporary name "NAME.tmp.PID.N" (the
// writer's process id and a count), which a killed writer leaves behind.
// The new file is removed when any step fails, and the error, a
// std::system_error ("cannot create|write|replace FILE: reason"), names
// `file`. False when `how.keep_existing` kept a file that exists.
bool ReplaceFileContents(const std::filesystem::path& file, std::string_view text, const Replacement& how = {});

// Writes a file's new contents into the open new file `fd`, whole: false,
// errno set, when a write fails. It may be called again for a second new
// file (where the system could not name the first). May throw: the new file
// is removed, and the exception goes on.
using ContentsWriter = FunctionRef<bool(int fd)>;

// As ReplaceFileContents, with the contents `write` writes.
bool ReplaceFileWith(const std::filesystem::path& file, ContentsWriter write, const Replacement& how = {});

// True when `file` is a regular file (a link is not followed) that holds
// exactly `text`; false when it holds anything else or cannot be read.
bool FileHolds(const std::filesystem::path& file, std::string_view text);

}  // namespace kvo
