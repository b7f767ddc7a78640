#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kvohost/http/http_message.h"

namespace kvo::host {

// The files of the host's web folder as the site serves them. Any thread.

// The answer for a file of the web folder `web_root` (a folder's index file,
// a page the host runs, 404 outside the folder or for a missing file), its
// body the open file; of a GET with a "Range" header of one part, that part
// (206, or 416 when the file holds none of it). Files, pages and folders are
// opened as ReadWebFile opens them, once each. With the frame rule.
HttpAnswer ServeFile(const std::filesystem::path& web_root, const HttpRequest& request);

// The file under `root` that a decoded URL path names, or an empty path when
// the URL would leave the folder (a segment RelativeUrlPath refuses, or a
// link that points outside).
std::filesystem::path ConfinedPath(const std::filesystem::path& root, std::string_view url_path);

// The text of the regular file under `web_root` that a URL path names, opened
// by the kernel within the folder (OpenConfined), and by its ConfinedPath
// only where the kernel refuses the lookup (a link it will not follow, a
// kernel without it). Nothing, with errno, where there is no such file
// (EXDEV: the path leaves the folder). Throws std::runtime_error "cannot
// read NAME: why" when the file cannot be read.
std::optional<std::string> ReadWebFile(const std::filesystem::path& web_root, std::string_view url_path);

}  // namespace kvo::host
