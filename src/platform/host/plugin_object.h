#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace kvo::host {

// A plug-in the host has loaded, as another plug-in reaches it through the
// host: its Name and its members called by name. Host thread only.
class PluginObject {
 public:
  virtual ~PluginObject() = default;

  virtual std::string Name() = 0;
  // Calls the member of that name with the arguments and answers its result
  // (empty for a member without one). Throws VbError kErrNoSuchMember when
  // the plug-in has no such member, or what the member throws; throws
  // std::runtime_error once the plug-in is unloaded.
  virtual Variant CallMember(std::string_view member, const std::vector<Variant>& arguments) = 0;
};

}  // namespace kvo::host
