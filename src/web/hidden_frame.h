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
