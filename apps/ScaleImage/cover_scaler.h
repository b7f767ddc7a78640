#pragma once

// Scales a cover image for the cover frame: reads a JPEG, PNG, GIF or BMP
// file (kind told by its bytes), fits it into width × height keeping its
// aspect, draws the caption on a band at its foot ("<br>" starts a new line)
// and writes a JPEG to a temporary file beside the target, renamed over the
// target, so a reader never sees half a file.

#include "scale_request.h"

namespace kvo::scale_image {

// Throws std::runtime_error with a one-line reason: the source cannot be
// read, is no image of a known kind, is too large to decode, or the target
// cannot be written.
void ScaleCover(const ScaleRequest& request);

}  // namespace kvo::scale_image
