#pragma once

// The cover images shared by the cover frame and the players' status
// publishers: the cover file name of a cover text, a random splash image,
// and the scaled copy that ScaleImage writes for the cover frame.
// Host thread only.

#include <functional>
#include <string>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The cover file name of a cover text as the players report it
// (PickerCoverName), "notfnd.jpg" when nothing is left of it.
std::string CleanUpCover(RuntimeState& state, std::string_view text);

// A number in [0, 1).
using RandomSource = std::function<double()>;

// The splash path (splPath) and the name of one file of the splash folder
// (the host folder's html followed by splPath), picked by `random`; empty
// when the folder has no file. A folder that cannot be listed is logged as
// "GetRandomSplash". The first form draws from a generator seeded from the clock.
std::string GetRandomSplash(RuntimeState& state);
std::string GetRandomSplash(RuntimeState& state, const RandomSource& random);

// Starts ScaleImage (in the host folder) without waiting, with its one
// argument: the cover file ("\" read as "/"), the host folder's
// html/kvoMusic/kvoMusic.jpg, PixelWidth twice and the caption, joined by
// ";". Nothing is started when the file does not exist, or when a path
// holds ";" (which would shift the fields: logged as "ResizeCover"). A
// failing start is ignored.
void ResizeCover(RuntimeState& state, const std::string& cover_file, const std::string& caption);

}  // namespace kvo::runtime
