/*
 * Gives scripts access to one StopWatch by member name. Call searches a fixed table, checks that
 * no arguments came, and runs the entry's handler on the object's own watch, so figures add up
 * over the calls made on the same object.
 */
#include "runtime/stop_watch_script_object.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "common/vb_error.h"
#include "players/player_members.h"  // for kErrWrongArgumentCount

namespace kvo::runtime {
namespace {

struct Member {
  std::string_view name;
  // A plain function pointer, so the table's lambdas can capture nothing and get the watch passed
  // in.
  Variant (*handler)(StopWatch&);
};

const std::array kMembers{
    Member{"Average", [](StopWatch& w) { return Variant(w.Average()); }},
    Member{"Min", [](StopWatch& w) { return Variant(w.Min()); }},
    Member{"Max", [](StopWatch& w) { return Variant(w.Max()); }},
    Member{"Last", [](StopWatch& w) { return Variant(w.Last()); }},
    Member{"Count", [](StopWatch& w) { return Variant(w.Count()); }},
    Member{"Report", [](StopWatch& w) { return Variant(w.Report()); }},
    Member{"StartTime",
           [](StopWatch& w) {
             w.StartTime();
             // An empty Variant, as StartTime has no result to hand back.
             return Variant();
           }},
    Member{"StopTime",
           [](StopWatch& w) {
             w.StopTime();
             return Variant();
           }},
};

}  // namespace

Variant StopWatchScriptObject::Call(std::string_view name, const std::vector<Variant>& arguments) {
  const auto* found = std::find_if(kMembers.begin(), kMembers.end(),
                                   [&](const Member& member) { return EqualsNoCase(member.name, name); });
  if (found == kMembers.end()) {
    throw VbError(kErrNoSuchMember, "Object doesn't support this property or method", std::string(name));
  }
  // Checked after the name, so an unknown member given arguments is reported as unknown.
  if (!arguments.empty()) {
    throw VbError(kErrWrongArgumentCount, "Wrong number of arguments or invalid property assignment");
  }
  return found->handler(watch_);
}

}  // namespace kvo::runtime
