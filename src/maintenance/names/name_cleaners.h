#pragma once

// The maintenance program's name cleaners, which turn genre and artist names,
// track titles and tag texts into file and playlist names. They differ from
// the plug-in's NoNasties ("[" and "]" become "(" and ")", accents are kept).
// Pure functions.

#include <string>
#include <string_view>

namespace kvo::maintenance {

// Removes ? > < { } @ : ~ ^ % # $ * and the backquote, turns [ ] into ( ) and
// "/" and "\" into "-". Everything else passes, "|", "'" and '"' included.
std::string NoNamingNasties(std::string_view text);

// NoNamingNasties, then "'", " ", "|" and "+" removed and "&" turned into "And".
std::string NoPlaylistNasties(std::string_view text);

}  // namespace kvo::maintenance
