#pragma once

// Conversions between Lua values and Variants. Private to the script control:
// only its .cpp files include Lua.

#include <lua.hpp>

#include <optional>

#include "common/variant.h"

namespace kvo::script {

// Pushes the value: empty as nil, numbers as integers or floats, text as a string.
void PushVariant(lua_State* state, const Variant& value);

// The value at the index: nil as empty, a Boolean, an integer within 32 bits
// as a Long, any other number as a Double, a string as text. Nothing for a
// table, function or other value that has no Variant form. Never raises.
std::optional<Variant> ToVariant(lua_State* state, int index);

}  // namespace kvo::script
