#pragma once

// The items of an .m3u playlist file as the media-player control takes them.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/media_control.h"

namespace kvo::media {

// Every line that is neither empty nor a "#" line is an item, its path
// trimmed of blanks. An "#EXTINF:" line gives the next item its duration (the
// number before the first ",", 0 when that is none) and its name (the text
// after that ",", trimmed; when it is empty, or the line has no ",", the name
// is the one NamedItem gives). Lines are UTF-8, bytes that are not are read
// as Windows-1252. A file that cannot be read gives no items.
std::vector<MediaItem> ReadPlaylistFile(const std::filesystem::path& file);
// The same of a playlist file's contents. Any thread.
std::vector<MediaItem> ReadPlaylistText(std::string_view text);

// An item of unknown duration named after its file: the last component of
// the path ("/" or "\" separated) without its extension.
MediaItem NamedItem(std::string_view path);

}  // namespace kvo::media
