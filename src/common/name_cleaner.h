#pragma once

// `NoNasties`: the name cleaner the players and the pages share, in the
// plug-in and in kvoMusicServer. Pure.

#include <string>
#include <string_view>

namespace kvo {

// The text with the characters unwanted in names removed or replaced, each
// occurrence, matched exactly: ? > < + ( ) [ ] { } @ : removed; / and \ turned
// into "-"; ~ ^ % # $ * | ` removed; à â è é ê ë î ô ù û ç and their capitals
// folded to the plain letter. Every other character (blanks, quotes, other
// accented letters) passes unchanged. Text is UTF-8.
std::string NoNasties(std::string_view value);

}  // namespace kvo
