#pragma once

#include "platform/script/script_host_object.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The plug-in as the user script sees it ("cv"): the members by which host
// scripts reach a slot's player by name, and the plug-in's identity.
class PluginScriptObject final : public script::ScriptHostObject {
 public:
  explicit PluginScriptObject(RuntimeState& state) : state_(state) {}

  // GetMethod(slot, member), SetMethod(slot, member[, value]),
  // GetProperty(slot, member), SetProperty(slot, member, value), Name(),
  // Version(). Throws VbError kErrNoSuchMember for any other member and
  // kErrWrongArgumentCount for a wrong number of arguments.
  Variant Call(std::string_view member, const std::vector<Variant>& arguments) override;
  // The same members, also callable without "cv." (a name the host object
  // also has, Version, stays the host's).
  std::vector<std::string> GlobalMembers() const override;

 private:
  RuntimeState& state_;
};

}  // namespace kvo::runtime
