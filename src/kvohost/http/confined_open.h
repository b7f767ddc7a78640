#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_descriptor.h"

namespace kvo::host {

// The one rule for the segments of a decoded URL path under a folder: the
// path relative to the folder, its segments joined by "/" ("" for the folder
// itself; empty and "." segments are passed over). Nothing when the path
// does not begin with "/" or a segment is refused: "..", or one that holds a
// backslash or a NUL.
std::optional<std::string> RelativeUrlPath(std::string_view url_path);

// Opens, for reading, the file or folder under the folder `root` that a
// decoded URL path names (RelativeUrlPath; "/" the folder itself), resolved
// by the kernel within the folder: a refused segment, an absolute link or a
// link that leads out of the folder fail. The descriptor is close-on-exec,
// and non-blocking so that a FIFO cannot hold the caller; none, with errno,
// on failure (ENOSYS where the kernel cannot confine a lookup, EXDEV for a
// refused segment or a link it refuses). The folder's own descriptor is kept
// by each calling thread, opened again when it is older than a second (a
// folder replaced meanwhile is seen then).
FileDescriptor OpenConfined(const std::filesystem::path& root, std::string_view url_path);

}  // namespace kvo::host
