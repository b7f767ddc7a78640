#pragma once

// Small name helpers of the plug-in: the name cleaner used before names reach
// file names, pages and devices, the plug-in's folder-path normaliser and the
// button counter. The path rules themselves (FixPath, network paths) are in
// common/path_text.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/path_text.h"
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

// A folder setting of the plug-in: the empty text stays empty (no folder is
// set); otherwise the path with "/" appended unless it already ends in "/".
// Unlike the maintenance program's AddBackslash, which turns "" into "/".
inline std::string AddFolderBackslash(std::string_view path) { return WithTrailingSlashUnlessEmpty(path); }

// Adds one to `count` when `flag` is set (the counter of browser buttons).
void CountButton(std::int16_t& count, bool flag) noexcept;

}  // namespace kvo::runtime
