#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace kvo::script {

// An object of the program that scripts call by member name ("hs", "cv").
// A script writes obj.Member(a, b) or obj:Member(a, b); both reach Call with
// the arguments a and b. Host thread only; Call may run scripts again.
class ScriptHostObject {
 public:
  virtual ~ScriptHostObject() = default;

  // Calls the member with the arguments and returns its result (empty for
  // none). Throws on failure: VbError kErrNoSuchMember for a member the object
  // lacks; the script sees the failure as a Lua error.
  virtual Variant Call(std::string_view member, const std::vector<Variant>& arguments) = 0;

  // Members a script may also call without the object's name (writelog(...)
  // for hs.writelog(...)) when the object is added with global members on.
  // None by default.
  virtual std::vector<std::string> GlobalMembers() const { return {}; }
};

}  // namespace kvo::script
