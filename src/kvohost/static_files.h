#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kvohost/http_message.h"

namespace kvo::host {

// The files of the host's web folder as the site serves them. Any thread.

// The answer for a file of the web folder `web_root` (a folder's index file,
// a page the host runs, 404 outside the folder or for a missing file), its
// body the open file; of a GET with a "Range" header of one part, that part
// (206, or 416 when the file holds none of it). Files and folders are opened
// by the kernel within the folder (OpenConfined); what it will not open so
// (a link it refuses, a kernel without the confined lookup) is looked up by
// its path (ConfinedPath). A page is read as ReadWebFile reads it. With the
// frame rule.
HttpAnswer ServeFile(const std::filesystem::path& web_root, const HttpRequest& request);

// The file under `root` that a decoded URL path names, or an empty path when
// the URL would leave the folder (a segment RelativeUrlPath refuses, or a
// link that points outside).
std::filesystem::path ConfinedPath(const std::filesystem::path& root, std::string_view url_path);

// The text of the regular file under `web_root` that a URL path names, read
// through the kernel's confined open where it allows; where it does not (a
// link it refuses, a kernel without the confined lookup), through `file`,
// the file's ConfinedPath. Nothing when the kernel opens no such file and
// `file` is empty or no regular file. Throws std::runtime_error "cannot read
// NAME: why" when the file cannot be read.
std::optional<std::string> ReadWebFile(const std::filesystem::path& web_root, std::string_view url_path,
                                       const std::filesystem::path& file);

}  // namespace kvo::host
