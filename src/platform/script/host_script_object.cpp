/*
 * Turns a script's call by member name into a call on the host application. Call finds the name in
 * a sorted constant table, checks the argument count against that row's limits and runs the row's
 * handler, which converts the arguments and passes them on. GlobalMembers reads the same table, so
 * a new row becomes callable and listed at once. Handlers index the arguments unchecked and rely
 * on Call having counted them first.
 */
#include "platform/script/host_script_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"

namespace kvo::script {
namespace {

using Arguments = std::vector<Variant>;
using Handler = Variant (*)(host::HostApplication&, const Arguments&);

// Both argument limits are inclusive. The handler is a plain function pointer, so a row's lambda
// cannot capture anything; what it needs comes in as parameters.
struct Member {
  std::string_view name;
  std::size_t min_arguments;
  std::size_t max_arguments;
  Handler handler;
};

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

std::string Text(const Arguments& arguments, std::size_t index) { return ToText(arguments[index]); }

// A whole device value reaches the script as an integer (40, not 40.0).
Variant NumberVariant(double value) {
  // The range is tested before the cast, since casting an out-of-range double is undefined.
  // Infinity equals its own trunc but fails the range; NaN already fails the equality. So 40.0
  // becomes 40, while 2.5 and 2147483648.0 stay doubles.
  if (std::trunc(value) == value && value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max()) {
    return Variant(static_cast<std::int32_t>(value));
  }
  return Variant(value);
}

// Sorted by name (ordinal), for the binary search in Call.
constexpr std::array kMembers{
    Member{"DeviceString", 1, 1,
           [](host::HostApplication& hs, const Arguments& a) { return Variant(hs.DeviceString(Text(a, 0))); }},
    Member{"DeviceValue", 1, 1,
           [](host::HostApplication& hs, const Arguments& a) { return NumberVariant(hs.DeviceValue(Text(a, 0))); }},
    Member{"GetAppPath", 0, 0, [](host::HostApplication& hs, const Arguments&) { return Variant(hs.GetAppPath()); }},
    Member{"GetINISetting", 4, 4,
           [](host::HostApplication& hs, const Arguments& a) {
             return Variant(hs.GetINISetting(Text(a, 0), Text(a, 1), Text(a, 2), Text(a, 3)));
           }},
    Member{"IsON", 1, 1, [](host::HostApplication& hs, const Arguments& a) { return Variant(hs.IsON(Text(a, 0))); }},
    Member{"SaveINISetting", 4, 4,
           [](host::HostApplication& hs, const Arguments& a) {
             hs.SaveINISetting(Text(a, 0), Text(a, 1), Text(a, 2), Text(a, 3));
             return Variant();
           }},
    Member{"SetDeviceStatus", 2, 2,
           [](host::HostApplication& hs, const Arguments& a) {
             hs.SetDeviceStatus(Text(a, 0), ToLong(a[1]));
             return Variant();
           }},
    Member{"SetDeviceString", 2, 2,
           [](host::HostApplication& hs, const Arguments& a) {
             hs.SetDeviceString(Text(a, 0), Text(a, 1));
             return Variant();
           }},
    Member{"Version", 0, 0, [](host::HostApplication& hs, const Arguments&) { return Variant(hs.Version()); }},
    Member{"isOff", 1, 1, [](host::HostApplication& hs, const Arguments& a) { return Variant(hs.isOff(Text(a, 0))); }},
    Member{"launch", 1, kAny,
           [](host::HostApplication& hs, const Arguments& a) {
             // The first argument is the program; with no others this list stays empty.
             std::vector<std::string> program_arguments;
             for (std::size_t i = 1; i < a.size(); ++i) program_arguments.push_back(Text(a, i));
             hs.launch(Text(a, 0), program_arguments);
             return Variant();
           }},
    Member{"speak", 1, 1,
           [](host::HostApplication& hs, const Arguments& a) {
             hs.speak(Text(a, 0));
             return Variant();
           }},
    Member{"writelog", 2, 2,
           [](host::HostApplication& hs, const Arguments& a) {
             hs.writelog(Text(a, 0), Text(a, 1));
             return Variant();
           }},
};

// The strict comparison rejects duplicate names as well as misplaced ones. Order is by character
// code, so capitals come first: "Version" stands before "isOff".
constexpr bool IsSorted() {
  for (std::size_t i = 1; i < kMembers.size(); ++i) {
    if (!(kMembers[i - 1].name < kMembers[i].name)) return false;
  }
  return true;
}
static_assert(IsSorted(), "kMembers must stay sorted by name");

}  // namespace

Variant HostScriptObject::Call(std::string_view member, const std::vector<Variant>& arguments) {
  // The search yields the first row not below the name, which may be another member or the end.
  // "IsOn" sorts after "IsON" and lands on "SaveINISetting", so the name is compared again, after
  // the end test that makes reading the row valid.
  const auto* found = std::lower_bound(kMembers.begin(), kMembers.end(), member,
                                       [](const Member& m, std::string_view name) { return m.name < name; });
  if (found == kMembers.end() || found->name != member) {
    throw VbError(kErrNoSuchMember, "Object doesn't support this property or method");
  }
  if (arguments.size() < found->min_arguments || arguments.size() > found->max_arguments) {
    throw VbError(kErrInvalidCall, "Wrong number of arguments");
  }
  return found->handler(hs_, arguments);
}

std::vector<std::string> HostScriptObject::GlobalMembers() const {
  std::vector<std::string> names;
  for (const Member& m : kMembers) names.emplace_back(m.name);
  return names;
}

}  // namespace kvo::script
