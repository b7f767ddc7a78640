#pragma once

// The plug-in's frame table: every Frame value a browser request can name and
// the builder of its page.

#include "web/frame_table.h"

namespace kvo::plugin {

// The table in the order of the frame set's rows; a constant for the life of
// the program.
web::FrameTable Frames() noexcept;

}  // namespace kvo::plugin
