#pragma once

#include "platform/script/script_host_object.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The plug-in as the scripts see it ("cv"): every member of the host
// interface (host::HostPlugin) by its name, called on the plug-in instance the
// host registered (gPlugin). Names are matched without regard to case. A
// property is read with no argument and written with one (cv.link("x")).
class PluginScriptObject final : public script::ScriptHostObject {
 public:
  explicit PluginScriptObject(RuntimeState& state) : state_(state) {}

  // Throws VbError kErrNoSuchMember for a name the interface lacks,
  // kErrWrongArgumentCount for a wrong number of arguments, kErrObjectNotSet
  // while no plug-in instance is registered, kErrTypeMismatch for a member
  // that takes a host object (RegisterCallback, CorvaneAsp): a script has none
  // to give.
  Variant Call(std::string_view member, const std::vector<Variant>& arguments) override;
  // Every member, also callable without "cv." (a name the host object also
  // has, such as Version, stays the host's).
  std::vector<std::string> GlobalMembers() const override;

 private:
  RuntimeState& state_;
};

}  // namespace kvo::runtime
