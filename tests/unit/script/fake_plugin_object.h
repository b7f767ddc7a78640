#pragma once

// A stand-in for the plug-in object "cv": records every call and answers
// GetProperty(slot, "Name") with "Player <slot>"; "Bogus" is a member it lacks.

#include <functional>
#include <string>
#include <vector>

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/script/script_host_object.h"

namespace kvo::script_test {

class FakePluginObject : public script::ScriptHostObject {
 public:
  struct CallRecord {
    std::string member;
    std::vector<Variant> arguments;
  };
  std::vector<CallRecord> calls;
  // Runs inside SetMethod, for calls that reach back into the scripts.
  std::function<Variant()> on_set_method;

  Variant Call(std::string_view member, const std::vector<Variant>& arguments) override {
    calls.push_back({std::string(member), arguments});
    if (member == "GetProperty" && arguments.size() == 2 && ToText(arguments[1]) == "Name") {
      return Variant("Player " + ToText(arguments[0]));
    }
    if (member == "SetMethod" || member == "SetProperty") {
      return on_set_method ? on_set_method() : Variant();
    }
    if (member == "GetMethod") return Variant(std::int32_t{7});
    throw VbError(kErrNoSuchMember, "Object doesn't support this property or method");
  }
  std::vector<std::string> GlobalMembers() const override { return {"GetMethod", "SetMethod", "GetProperty"}; }
};

}  // namespace kvo::script_test
