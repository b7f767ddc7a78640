#pragma once

// Which requests of the plug-in's page change something when they are
// answered (FrameRow::changes), for the host's site, which lets only its own
// pages make such a request.

#include "web/frame_table.h"

namespace kvo::host {
class WebRequest;
}  // namespace kvo::host

namespace kvo::web {

// True when answering the request changes something: by the rule of the
// table's row for its Frame; a Frame without a row (the answer writes a log
// line) or a row without a rule: always. Any thread.
bool RequestChangesState(FrameTable frames, const host::WebRequest& request) noexcept;

// The rules several frames share.
// A frame that only shows: none of its requests changes anything.
bool ChangesNothing(const host::WebRequest& request) noexcept;
// A frame whose every request changes something.
bool ChangesAlways(const host::WebRequest& request) noexcept;
// A frame whose ClientAction, when it carries one, is a command or a choice.
bool ChangesWithItsAction(const host::WebRequest& request);

}  // namespace kvo::web
