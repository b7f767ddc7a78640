#pragma once

// The name under which an album cover is published in the host's web cover
// folder. The maintenance program publishes covers under this name and the
// plug-in looks them up under it, so both must use this one function. Pure.

#include <string>
#include <string_view>

namespace kvo {

// The cover file name cleaned for the web cover folder, letter case kept:
// every double quote, ":" and blank removed; "/" and "\" turned into "-";
// every ? > < + [ ] { } ~ ^ % # $ * | @ and backquote removed; the accented
// letters folded (FoldCoverAccents). Dots stay, so the extension survives.
// May be empty (the plug-in then shows "notfnd.jpg").
std::string PickerCoverName(std::string_view name);

// `CleanUpCover`: the published name of a cover file name, as the players
// and the pages use it; "notfnd.jpg" when nothing is left of it.
std::string CleanUpCover(std::string_view name);

// à â to a, è é ê ë to e, î to i, ô to o, ù û to u, ç to c, and the same
// capitals to A E I O U C; other letters are kept. UTF-8 text.
std::string FoldCoverAccents(std::string_view text);

}  // namespace kvo
