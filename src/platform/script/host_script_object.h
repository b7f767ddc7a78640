#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "platform/script/script_host_object.h"

namespace kvo::host {
class HostApplication;
}

namespace kvo::script {

// The host application as scripts see it ("hs"): the members a user script
// sensibly calls, by their host names (exact case):
//   GetINISetting(section, key, default, file) -> text
//   SaveINISetting(section, key, value, file)
//   writelog(source, message)
//   speak(text)
//   DeviceString(code) -> text        SetDeviceString(code, text)
//   SetDeviceStatus(code, status)     DeviceValue(code) -> number
//   IsON(code) -> Boolean             isOff(code) -> Boolean
//   GetAppPath() -> text              Version() -> text
//   launch(program, argument, ...)    (an argument vector, no shell)
// Arguments are converted as the host's automation interface converts them
// (numbers to text, numeric text to numbers); a failed conversion or a wrong
// number of arguments throws VbError. Host thread only.
class HostScriptObject : public ScriptHostObject {
 public:
  explicit HostScriptObject(host::HostApplication& hs) noexcept : hs_(hs) {}

  Variant Call(std::string_view member, const std::vector<Variant>& arguments) override;
  std::vector<std::string> GlobalMembers() const override;

 private:
  host::HostApplication& hs_;
};

}  // namespace kvo::script
