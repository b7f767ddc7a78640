#include "runtime/plugin_script_object.h"

#include "common/text.h"
#include "common/vb_error.h"
#include "players/player_members.h"
#include "runtime/player_bridge.h"

namespace kvo::runtime {
namespace {

void RequireArguments(const std::vector<Variant>& arguments, std::size_t least, std::size_t most) {
  if (arguments.size() < least || arguments.size() > most) {
    throw VbError(kErrWrongArgumentCount, "Wrong number of arguments or invalid property assignment");
  }
}

}  // namespace

std::vector<std::string> PluginScriptObject::GlobalMembers() const {
  return {"GetMethod", "SetMethod", "GetProperty", "SetProperty", "Name", "Version"};
}

Variant PluginScriptObject::Call(std::string_view member, const std::vector<Variant>& arguments) {
  if (EqualsNoCase(member, "GetMethod")) {
    RequireArguments(arguments, 2, 2);
    return BridgeGetMethod(state_, arguments[0], arguments[1]);
  }
  if (EqualsNoCase(member, "SetMethod")) {
    RequireArguments(arguments, 2, 3);
    BridgeSetMethod(state_, arguments[0], arguments[1], arguments.size() == 3 ? &arguments[2] : nullptr);
    return {};
  }
  if (EqualsNoCase(member, "GetProperty")) {
    RequireArguments(arguments, 2, 2);
    return BridgeGetProperty(state_, arguments[0], arguments[1]);
  }
  if (EqualsNoCase(member, "SetProperty")) {
    RequireArguments(arguments, 3, 3);
    BridgeSetProperty(state_, arguments[0], arguments[1], arguments[2]);
    return {};
  }
  if (EqualsNoCase(member, "Name")) {
    RequireArguments(arguments, 0, 0);
    return Variant(kPluginName);
  }
  if (EqualsNoCase(member, "Version")) {
    RequireArguments(arguments, 0, 0);
    return Variant(PluginVersion());
  }
  throw VbError(kErrNoSuchMember, "Object doesn't support this property or method", std::string(member));
}

}  // namespace kvo::runtime
