#pragma once

#include <filesystem>
#include <string_view>

namespace kvo::host {

// Opens, for reading, the file under the folder `root` that a decoded URL
// path names, resolved by the kernel within the folder: a ".." segment, a
// backslash, a NUL, an absolute link or a link that leads out of the folder
// fail (as does the folder itself, an empty path). The descriptor is the
// caller's (close-on-exec, and non-blocking so that a FIFO cannot hold the
// caller); -1 with errno on failure (ENOSYS where the kernel cannot confine
// a lookup, EXDEV for a link it refuses). The
// folder's own descriptor is kept by each calling thread, opened again when
// it is older than a second (a folder replaced meanwhile is seen then).
int OpenConfined(const std::filesystem::path& root, std::string_view url_path);

}  // namespace kvo::host
