/*
 * Carries values across the border between Lua and the host, with one switch on the source's type
 * for each direction; nullopt marks a Lua value that cannot cross.
 */
#include "platform/script/lua_values.h"

#include <cstdint>
#include <limits>
#include <string>

namespace kvo::script {

void PushVariant(lua_State* state, const Variant& value) {
  switch (value.GetType()) {
    case Variant::Type::Empty: lua_pushnil(state); return;
    case Variant::Type::Boolean: lua_pushboolean(state, value.AsBoolean() ? 1 : 0); return;
    case Variant::Type::Integer: lua_pushinteger(state, value.AsInteger()); return;
    case Variant::Type::Long: lua_pushinteger(state, value.AsLong()); return;
    case Variant::Type::Double: lua_pushnumber(state, value.AsDouble()); return;
    case Variant::Type::String: lua_pushlstring(state, value.AsString().data(), value.AsString().size()); return;
  }
  // Callers count on exactly one new stack slot per value, so a type without a case still pushes
  // nil.
  lua_pushnil(state);
}

std::optional<Variant> ToVariant(lua_State* state, int index) {
  switch (lua_type(state, index)) {
    case LUA_TNONE:
    case LUA_TNIL: return Variant();
    case LUA_TBOOLEAN: return Variant(lua_toboolean(state, index) != 0);
    case LUA_TNUMBER:
      if (lua_isinteger(state, index)) {
        const lua_Integer number = lua_tointeger(state, index);
        // 2147483647 stays an integer, while 2147483648 becomes the Double 2147483648.0; beyond
        // 2^53 that step may round.
        if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
          return Variant(static_cast<std::int32_t>(number));
        }
        return Variant(static_cast<double>(number));
      }
      return Variant(static_cast<double>(lua_tonumber(state, index)));
    case LUA_TSTRING: {
      std::size_t length = 0;
      // The explicit length keeps zero bytes inside the text, which a plain C string would end at.
      const char* text = lua_tolstring(state, index, &length);
      return Variant(std::string(text, length));
    }
    default: return std::nullopt;
  }
}

}  // namespace kvo::script
