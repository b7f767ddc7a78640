#pragma once

#include <filesystem>
#include <string_view>

namespace kvo {

// Puts `text` in place of `file`'s contents: written whole to a new file
// beside it, then renamed over it, so a reader sees the old contents or the
// new, never half of them. The new file is removed when any step fails, and
// the error names `file`.
void ReplaceFileContents(const std::filesystem::path& file, std::string_view text);

// True when `file` is a regular file (a link is not followed) that holds
// exactly `text`; false when it holds anything else or cannot be read.
bool FileHolds(const std::filesystem::path& file, std::string_view text);

}  // namespace kvo
