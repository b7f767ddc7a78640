#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo {
class Player;
}

namespace kvo::web {

using runtime::RuntimeState;

// Runs one trapped step of a page routine: when it throws, the text that
// `message` gives at that moment is logged with source "kvoMusic" (the log
// routine appends the error) and the caller goes on. False when it failed.
bool TrapWith(RuntimeState& state, const std::function<std::string()>& message,
              const std::function<void()>& step) noexcept;

// The player object of a slot. Throws VbError (subscript out of range, or
// object not set for an empty slot), as a call on a missing player fails.
Player& PlayerIn(RuntimeState& state, int slot);

// The client's request object. Throws VbError (object not set) outside a request.
const host::WebRequest& RequestOf(const RuntimeState& state);

// A request's server variable, through the request of the state.
std::string ServerVariable(const RuntimeState& state, std::string_view name);

// A query value of the request of the state; empty when absent.
std::string Query(const RuntimeState& state, std::string_view name);

// Text as VB's Int conversion of a setting: banker's rounding into 16 bits.
std::int16_t ToInt16(double value);

}  // namespace kvo::web
