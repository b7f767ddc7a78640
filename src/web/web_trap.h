#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo {
class Player;
}

namespace kvo::web {

using runtime::RuntimeState;

// The client's request object. Throws VbError (object not set) outside a request.
const host::WebRequest& RequestOf(const RequestContext& r);

// A request's server variable, through the request of the state.
std::string ServerVariable(const RequestContext& r, std::string_view name);

// A query value of the request of the state; empty when absent.
std::string Query(const RequestContext& r, std::string_view name);

// Text as VB's Int conversion of a setting: banker's rounding into 16 bits.
std::int16_t ToInt16(double value);

}  // namespace kvo::web
