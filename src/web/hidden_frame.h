#pragma once

#include <string>
#include <string_view>

namespace kvo::web {

// The frame command language of the hidden frames: items "key.type=value|";
// "^" stands for "'".

// The whole command text as written into a page: every "'" becomes "^".
std::string CommandText(std::string_view text);

// A value from outside (a client's echoed state, a script's answer) made safe
// as one command value: a "|" would end the value and start items of its
// own, so each becomes "-".
std::string CommandValue(std::string_view text);

// Text as a double-quoted script string (JsStringText): nothing can close
// the string or the script block, and the browser's string holds exactly
// the text.
std::string ScriptString(std::string_view text);

// The script functions a page's frames send their forms with (without a
// <script> element): FindFrame(w, name), the frame of that name within
// window w's frames (at any depth) whose page can be read;
// SubmitInPlace(form), a GET form sent to its target (a frame of the window
// by its name, whatever page it shows, or the form's own frame) so that the
// page it loads replaces the one its frame showed in the tab's history. A
// frame that polls or reloads at the house's changes adds no entry to the
// Back button's list, where each would be one more Back. A target the
// window has no frame of gets nothing (the browser would open a window of
// that name).
extern const std::string_view kFrameFormsScript;

// How often the hidden page polls for a poll setting: below 0 every 30
// seconds, 0 never, else every `poll_seconds`.
int HiddenFramePeriod(int poll_seconds) noexcept;

// The hidden page that applies `commands` to the sibling frames, submits the
// trigger forms and polls again after `poll_seconds` (below 0: 30; 0: no
// poll), sending `state` as ClientAction, `frame_name` as Frame (left out
// when empty) and, as page, the number of the media player page in the
// window's frame "hWMP" (empty when it holds none). Field values are
// HTML-escaped.
std::string HiddenFrame(std::string_view commands, int poll_seconds, std::string_view state,
                        std::string_view triggers, std::string_view frame_name);

}  // namespace kvo::web
