#pragma once

// The screen-size lists of the browser pages and the client-to-size map,
// read from the settings.

#include <cstdint>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Reads the eight screen-size lists (ScreenSize, RowLinks, RowPlaylist,
// RowPlayitem, RowCover, RowButton, ColScreen, FontSize), each split at ",".
// Has no trap of its own: the first failing statement throws, and the lists
// after it keep their previous values. GetIni calls it, and builds
// gButtonSizeAttr once it has counted the buttons of the same reading.
void ReadScreenLists(RuntimeState& state);

// ReadScreenLists, then gButtonSizeAttr rebuilt with the button count
// gButtonCount has now. Called by the setup window when it opens.
void GetScreenSettings(RuntimeState& state);

// gButtonSizeAttr with the bounds of gColScreen: entry i is
// " width='w' height='w' ", w being the whole part of gColScreen entry i
// divided by `button_count`, minus 7, but at most 60, when the count is 10 or
// more, else 60.
// Throws VbError (type mismatch) for a column width that is not a number
// when the count is 10 or more.
void BuildButtonSizeAttr(ScreenLayout& layout, std::int16_t button_count);

// Empties gClientScreens and fills it from the quoted lists ClientSizeIP
// (addresses) and ClientSize (the screen-size index of each address). An
// empty list, or two lists of different lengths, map no client; an address
// listed twice keeps its first size.
void ReadClientScreens(RuntimeState& state);

// The numeric value of the text when it is a number, else 0.
double ValOrZero(std::string_view text) noexcept;

}  // namespace kvo::runtime
