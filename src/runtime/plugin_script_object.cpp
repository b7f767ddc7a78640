/*
 * Carries a script's call by name to the plug-in instance the host registered. One constant table
 * pairs a member name with its allowed argument counts and a captureless handler, and both public
 * methods work from that table, so a new row is at once callable and listed as a global. Call
 * finds the row, checks the count, then checks the instance, and only then runs the handler. The
 * handler converts the Variants by position and wraps the result in a Variant. Handlers index the
 * arguments without a test of their own, so the bounds in a row must match what its handler reads.
 */
#include "runtime/plugin_script_object.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_plugin.h"
#include "players/player_members.h"  // for kErrWrongArgumentCount

namespace kvo::runtime {
namespace {

using Arguments = std::vector<Variant>;
using Handler = Variant (*)(host::HostPlugin&, const Arguments&);

// One row of the dispatch table. Both bounds are inclusive. A handler may read the arguments below
// min_arguments freely, but has to look at the size before it reads an optional one.
struct Member {
  std::string_view name;
  std::size_t min_arguments;
  std::size_t max_arguments;
  // A plain function pointer, so a lambda in the table cannot capture: what it needs has to come
  // in as the plug-in or the arguments.
  Handler handler;
};

// This and the two converters below index without a bounds test; the count check in Call is what
// keeps the index inside the vector.
std::string Text(const Arguments& a, std::size_t index) { return ToText(a[index]); }
std::int16_t Integer(const Arguments& a, std::size_t index) { return ToInteger(a[index]); }
std::int32_t Long(const Arguments& a, std::size_t index) { return ToLong(a[index]); }

// It returns nothing, yet is declared with Variant so that its address fits Handler. Call reaches
// it after its own checks, so RegisterCallback without an argument reports the wrong count, not
// the type mismatch.
[[noreturn]] Variant NeedsHostObject(host::HostPlugin&, const Arguments&) {
  throw VbError(kErrTypeMismatch, "Type mismatch: the member takes a host object");
}

// A text property: read with no argument, written with one.
template <std::string (host::HostPlugin::*Get)(), void (host::HostPlugin::*Put)(const std::string&)>
Variant TextProperty(host::HostPlugin& plugin, const Arguments& a) {
  // The rows that use this allow 0 to 1 arguments, so a list that is not empty holds exactly one.
  if (a.empty()) return Variant((plugin.*Get)());
  (plugin.*Put)(Text(a, 0));
  // A write gives the script an empty Variant, not the text just stored.
  return {};
}

// exec, ExecWait and SetIO: dv, house code, device code, command, brightness, data1, data2.
template <typename Call>
Variant DeviceCall(const Arguments& a, Call call) {
  // The first argument passes through as the Variant it is; the others are converted to text or
  // 16-bit numbers. C++ leaves the order of these conversions open, so with two bad arguments it
  // is not fixed which one is reported.
  return call(a[0], Text(a, 1), Text(a, 2), Integer(a, 3), Integer(a, 4), Integer(a, 5), Integer(a, 6));
}

// In the order of the host interface.
const std::array kMembers{
    Member{"link", 0, 1, &TextProperty<&host::HostPlugin::link, &host::HostPlugin::set_link>},
    Member{"linktext", 0, 1, &TextProperty<&host::HostPlugin::linktext, &host::HostPlugin::set_linktext>},
    Member{"page_title", 0, 1, &TextProperty<&host::HostPlugin::page_title, &host::HostPlugin::set_page_title>},
    Member{"Capabilities", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.Capabilities()); }},
    Member{"Name", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.Name()); }},
    Member{"RegisterCallback", 1, 1, &NeedsHostObject},
    Member{"InterfaceStatus", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.InterfaceStatus()); }},
    Member{"ConfigX10", 0, 0,
           [](host::HostPlugin& p, const Arguments&) {
             // A member without a result still has to give Handler a Variant, so this and similar
             // rows call first and then return an empty one.
             p.ConfigX10();
             return Variant();
           }},
    Member{"ShutDownX10", 0, 0, [](host::HostPlugin& p, const Arguments&) { return p.ShutDownX10(); }},
    Member{"InitX10", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return Variant(p.InitX10(Long(a, 0))); }},
    Member{"exec", 7, 7,
           [](host::HostPlugin& p, const Arguments& a) {
             // DeviceCall runs the lambda before it returns, so capturing the plug-in by reference
             // holds. The seven values arrive as a pack and are passed on as lvalues.
             return DeviceCall(a, [&](auto&&... v) {
               p.exec(v...);
               return Variant();
             });
           }},
    Member{"ExecWait", 7, 7,
           [](host::HostPlugin& p, const Arguments& a) {
             // Unlike exec, the plug-in's own result goes back to the script.
             return DeviceCall(a, [&](auto&&... v) { return p.ExecWait(v...); });
           }},
    Member{"InitIO", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return Variant(p.InitIO(Long(a, 0))); }},
    Member{"ShutdownIO", 0, 0,
           [](host::HostPlugin& p, const Arguments&) {
             p.ShutdownIO();
             return Variant();
           }},
    Member{"ConfigIO", 0, 0,
           [](host::HostPlugin& p, const Arguments&) {
             p.ConfigIO();
             return Variant();
           }},
    Member{"SetIO", 7, 7,
           [](host::HostPlugin& p, const Arguments& a) {
             // The same seven arguments in the same order as exec, again with no result for the
             // script.
             return DeviceCall(a, [&](auto&&... v) {
               p.SetIO(v...);
               return Variant();
             });
           }},
    Member{"SetIOPlayer", 2, 2,
           [](host::HostPlugin& p, const Arguments& a) {
             // Both numbers go through the 16-bit conversion, whereas members such as InitIO and
             // PlayIR take a 32-bit one.
             p.SetIOPlayer(Integer(a, 0), Integer(a, 1));
             return Variant();
           }},
    Member{"SetIOVolume", 2, 2,
           [](host::HostPlugin& p, const Arguments& a) {
             p.SetIOVolume(Integer(a, 0), Integer(a, 1));
             return Variant();
           }},
    Member{"SetIOPlaylist", 2, 2,
           [](host::HostPlugin& p, const Arguments& a) {
             p.SetIOPlaylist(Integer(a, 0), Integer(a, 1));
             return Variant();
           }},
    Member{"IRPortType", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.IRPortType()); }},
    Member{"InitIR", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return Variant(p.InitIR(Long(a, 0))); }},
    Member{"ShutDownIR", 0, 0, [](host::HostPlugin& p, const Arguments&) { return p.ShutDownIR(); }},
    Member{"MaxKeys", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.MaxKeys()); }},
    Member{"MaxDevices", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.MaxDevices()); }},
    Member{"HasOptions", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.HasOptions()); }},
    Member{"IRMatchSupport", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.IRMatchSupport()); }},
    Member{"SupportsIRMatch", 0, 0,
           [](host::HostPlugin& p, const Arguments&) { return Variant(p.SupportsIRMatch()); }},
    Member{"MaxZones", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.MaxZones()); }},
    Member{"IsMatchable", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return p.IsMatchable(Long(a, 0)); }},
    Member{"ConfigIR", 0, 0,
           [](host::HostPlugin& p, const Arguments&) {
             p.ConfigIR();
             return Variant();
           }},
    Member{"KeyColor", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return Variant(p.KeyColor(Long(a, 0))); }},
    Member{"KeyLearnable", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) { return Variant(p.KeyLearnable(Long(a, 0))); }},
    Member{"SetZone", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) {
             p.SetZone(Long(a, 0));
             return Variant();
           }},
    Member{"PlayIR", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return p.PlayIR(Long(a, 0)); }},
    Member{"LearnIR", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return p.LearnIR(Long(a, 0)); }},
    Member{"Version", 0, 0, [](host::HostPlugin& p, const Arguments&) { return Variant(p.Version()); }},
    Member{"ButtonPress", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) {
             // The Variant is handed over unconverted, so its type is for the plug-in to
             // interpret.
             p.ButtonPress(a[0]);
             return Variant();
           }},
    Member{"SupportsTriggerUI", 0, 0,
           [](host::HostPlugin& p, const Arguments&) { return Variant(p.SupportsTriggerUI()); }},
    Member{"SupportsActionUI", 0, 0,
           [](host::HostPlugin& p, const Arguments&) { return Variant(p.SupportsActionUI()); }},
    Member{"TriggerUI", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return Variant(p.TriggerUI(a[0])); }},
    Member{"TriggerUIFormat", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) { return Variant(p.TriggerUIFormat(Text(a, 0))); }},
    // The host's control collection is never touched; whatever a script passes is ignored.
    Member{"ModifyTriggerUI", 0, 1,
           [](host::HostPlugin& p, const Arguments&) {
             p.ModifyTriggerUI();
             return Variant();
           }},
    Member{"CustomActionDialogUI", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) { return Variant(p.CustomActionDialogUI(a[0])); }},
    Member{"ValidateTriggerUI", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) { return p.ValidateTriggerUI(Text(a, 0)); }},
    Member{"ValidateActionUI", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) { return p.ValidateActionUI(Text(a, 0)); }},
    Member{"SupportsConditionUI", 0, 0,
           [](host::HostPlugin& p, const Arguments&) { return Variant(p.SupportsConditionUI()); }},
    Member{"ConditionUI", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) { return Variant(p.ConditionUI(Integer(a, 0))); }},
    Member{"ConditionUIFormat", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) { return Variant(p.ConditionUIFormat(a[0])); }},
    Member{"ConditionCheck", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) { return Variant(p.ConditionCheck(a[0])); }},
    Member{"GenPage", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return Variant(p.GenPage(Text(a, 0))); }},
    Member{"SelectMenu", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return p.SelectMenu(a[0]); }},
    Member{"ActionUI", 1, 1, [](host::HostPlugin& p, const Arguments& a) { return Variant(p.ActionUI(Text(a, 0))); }},
    Member{"ModifyActionUI", 0, 1,
           [](host::HostPlugin& p, const Arguments&) {
             // As with ModifyTriggerUI, one argument is accepted and ignored; two still fail the
             // count check.
             p.ModifyActionUI();
             return Variant();
           }},
    Member{"ActionUIFormat", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) { return Variant(p.ActionUIFormat(Text(a, 0))); }},
    Member{"TriggerAction", 1, 1,
           [](host::HostPlugin& p, const Arguments& a) {
             p.TriggerAction(Text(a, 0));
             return Variant();
           }},
    Member{"GetMethod", 2, 2, [](host::HostPlugin& p, const Arguments& a) { return p.GetMethod(a[0], a[1]); }},
    Member{"SetMethod", 2, 3,
           [](host::HostPlugin& p, const Arguments& a) {
             // The bounds are 2 to 3: with two arguments the plug-in gets a null pointer, with
             // three the address of the last. That tells a missing value from an empty one. The
             // pointer leads into the caller's vector, so it holds for this call only.
             p.SetMethod(a[0], a[1], a.size() == 3 ? &a[2] : nullptr);
             return Variant();
           }},
    Member{"GetProperty", 2, 2, [](host::HostPlugin& p, const Arguments& a) { return p.GetProperty(a[0], a[1]); }},
    Member{"SetProperty", 3, 3,
           [](host::HostPlugin& p, const Arguments& a) {
             // The value is required here, so it goes by reference and there is no null case as in
             // SetMethod.
             p.SetProperty(a[0], a[1], a[2]);
             return Variant();
           }},
    Member{"VREvent", 0, 0,
           [](host::HostPlugin& p, const Arguments&) {
             p.VREvent();
             return Variant();
           }},
    Member{"IsSpeakingEvent", 0, 0,
           [](host::HostPlugin& p, const Arguments&) {
             p.IsSpeakingEvent();
             return Variant();
           }},
    Member{"CorvaneAsp", 2, 2, &NeedsHostObject},
};

}  // namespace

// Copies the names into strings of their own, in table order and in the table's spelling. Rows
// that only throw, such as CorvaneAsp, are listed too.
std::vector<std::string> PluginScriptObject::GlobalMembers() const {
  std::vector<std::string> names;
  for (const Member& member : kMembers) names.emplace_back(member.name);
  return names;
}

// Errors are thrown to the caller, both those raised here and those from a handler. For example,
// Call("LINK", {"x"}) finds the row "link", passes its 0 to 1 bounds with one argument and sets
// the property.
Variant PluginScriptObject::Call(std::string_view name, const std::vector<Variant>& arguments) {
  // The first match wins, so two rows whose names differ only in case would leave the later one
  // out of reach.
  const auto* found = std::find_if(kMembers.begin(), kMembers.end(),
                                   [&](const Member& member) { return EqualsNoCase(member.name, name); });
  // Has to come before the first use of found, which points at no row when the search fails.
  if (found == kMembers.end()) {
    throw VbError(kErrNoSuchMember, "Object doesn't support this property or method", std::string(name));
  }
  // This guards the unchecked indexing in the handlers. SetMethod, with bounds 2 and 3, is refused
  // with one argument or with four.
  if (arguments.size() < found->min_arguments || arguments.size() > found->max_arguments) {
    throw VbError(kErrWrongArgumentCount, "Wrong number of arguments or invalid property assignment");
  }
  // Tested last, so a misspelt name or a wrong count is reported as such even while no instance is
  // registered. It must stay ahead of the dereference below.
  if (state_.gPlugin == nullptr) {
    throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  }
  return found->handler(*state_.gPlugin, arguments);
}

}  // namespace kvo::runtime
