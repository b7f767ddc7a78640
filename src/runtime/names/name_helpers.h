#pragma once

// Small name and path helpers shared across the plug-in: the name cleaner
// used before names reach file names, pages and devices, and the normalisers
// of the folder and web paths read from the settings. Paths are POSIX: the
// folder separator is "/".

#include <cstdint>
#include <string>
#include <string_view>

#include "common/variant.h"

namespace kvo::runtime {

// The text with the characters unwanted in names removed or replaced, each
// occurrence, matched exactly: ? > < + ( ) [ ] { } @ : removed; / and \ turned
// into "-"; ~ ^ % # $ * | ` removed; à â è é ê ë î ô ù û ç and their capitals
// folded to the plain letter. Every other character (blanks, quotes, other
// accented letters) passes unchanged. Text is UTF-8.
std::string NoNasties(std::string_view value);
// Any value, turned into its text first (empty gives the empty text).
std::string NoNasties(const Variant& value);
inline std::string NoNasties(const std::string& value) { return NoNasties(std::string_view(value)); }
inline std::string NoNasties(const char* value) { return NoNasties(std::string_view(value)); }

// The empty text for an empty path; otherwise the path with "/" appended
// unless it already ends in "/".
std::string AddFolderBackslash(std::string_view path);

// A web path: every "\" becomes "/", then a "/" is put in front and at the end
// where missing. The empty text stays empty; "/" stays "/".
std::string FixPath(std::string_view path);

// Adds one to `count` when `flag` is set (the counter of browser buttons).
void CountButton(std::int16_t& count, bool flag) noexcept;

// True for a path that names another computer: it begins with two separators
// ("//NAME/..." or "\\NAME\...").
bool IsNetworkPath(std::string_view path) noexcept;

// True for a path that does not depend on the current folder: an absolute
// POSIX path or a network path.
bool IsRootedPath(std::string_view path) noexcept;

}  // namespace kvo::runtime
