#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "common/vb_error.h"

namespace kvo::host {

class HostCallback;
class WebRequest;
class WebResponse;

// The member set the host calls on a plug-in, in the order of the host's
// interface. Every member runs on the host thread and traps its own errors:
// nothing is thrown across this interface.
class HostPlugin {
 public:
  virtual ~HostPlugin() = default;

  virtual std::string link() = 0;
  virtual void set_link(const std::string& value) = 0;
  virtual std::string linktext() = 0;
  virtual void set_linktext(const std::string& value) = 0;
  virtual std::string page_title() = 0;
  virtual void set_page_title(const std::string& value) = 0;

  virtual std::int32_t Capabilities() = 0;
  virtual std::string Name() = 0;
  virtual Variant RegisterCallback(HostCallback& frm) = 0;
  virtual std::int16_t InterfaceStatus() = 0;
  virtual void ConfigX10() = 0;
  virtual Variant ShutDownX10() = 0;
  virtual std::string InitX10(std::int32_t port) = 0;
  virtual void exec(const Variant& dv, const std::string& HouseCode, const std::string& DeviceCode,
                    std::int16_t command, std::int16_t Brightness, std::int16_t data1, std::int16_t data2) = 0;
  virtual Variant ExecWait(const Variant& dv, const std::string& HouseCode, const std::string& DeviceCode,
                           std::int16_t command, std::int16_t Brightness, std::int16_t data1, std::int16_t data2) = 0;
  virtual std::string InitIO(std::int32_t port) = 0;
  virtual void ShutdownIO() = 0;
  virtual void ConfigIO() = 0;
  virtual void SetIO(const Variant& dv, const std::string& HouseCode, const std::string& DeviceCode,
                     std::int16_t command, std::int16_t Brightness, std::int16_t data1, std::int16_t data2) = 0;
  virtual void SetIOPlayer(std::int16_t iPlayer, std::int16_t iValue) = 0;
  virtual void SetIOVolume(std::int16_t iPlayer, std::int16_t iValue) = 0;
  virtual void SetIOPlaylist(std::int16_t iPlayer, std::int16_t iValue) = 0;
  virtual std::int32_t IRPortType() = 0;
  virtual std::string InitIR(std::int32_t port) = 0;
  virtual Variant ShutDownIR() = 0;
  virtual std::int16_t MaxKeys() = 0;
  virtual std::int16_t MaxDevices() = 0;
  virtual bool HasOptions() = 0;
  virtual bool IRMatchSupport() = 0;
  virtual bool SupportsIRMatch() = 0;
  virtual std::int16_t MaxZones() = 0;
  virtual Variant IsMatchable(std::int32_t loc) = 0;
  virtual void ConfigIR() = 0;
  virtual std::int32_t KeyColor(std::int32_t loc) = 0;
  virtual bool KeyLearnable(std::int32_t loc) = 0;
  virtual void SetZone(std::int32_t Zone) = 0;
  virtual Variant PlayIR(std::int32_t loc) = 0;
  virtual Variant LearnIR(std::int32_t loc) = 0;
  virtual std::string Version() = 0;
  virtual void ButtonPress(const Variant& ButtonName) = 0;
  virtual bool SupportsTriggerUI() = 0;
  virtual bool SupportsActionUI() = 0;
  virtual std::string TriggerUI(const Variant& trigger_String) = 0;
  virtual std::string TriggerUIFormat(const std::string& trig) = 0;
  virtual void ModifyTriggerUI() = 0;
  virtual std::string CustomActionDialogUI(const Variant& action_string) = 0;
  virtual Variant ValidateTriggerUI(const std::string& trigstr) = 0;
  virtual Variant ValidateActionUI(const std::string& trigstr) = 0;
  virtual bool SupportsConditionUI() = 0;
  virtual std::string ConditionUI(std::int16_t cond_num) = 0;
  virtual std::string ConditionUIFormat(const Variant& cond_str) = 0;
  virtual std::string ConditionCheck(const Variant& cond_str) = 0;
  virtual std::string GenPage(const std::string& lnk) = 0;
  virtual Variant SelectMenu(const Variant& strMenu) = 0;
  virtual std::string ActionUI(const std::string& trigger_String) = 0;
  virtual void ModifyActionUI() = 0;
  virtual std::string ActionUIFormat(const std::string& Action) = 0;
  virtual void TriggerAction(const std::string& actionStr) = 0;
  virtual Variant GetMethod(const Variant& iPlayerId, const Variant& sProperty) = 0;
  virtual void SetMethod(const Variant& iPlayerId, const Variant& sProperty, const Variant* Value = nullptr) = 0;
  virtual Variant GetProperty(const Variant& iPlayerId, const Variant& sProperty) = 0;
  virtual void SetProperty(const Variant& iPlayerId, const Variant& sProperty, const Variant& Value) = 0;
  virtual void VREvent() = 0;
  virtual void IsSpeakingEvent() = 0;
  virtual Variant CorvaneAsp(WebRequest& RequestObject, WebResponse& ResponseObject) = 0;
  // True when answering the request of the plug-in's page (CorvaneAsp)
  // changes something (a player command, a choice kept for the browser):
  // the host's site lets only its own pages make such a request. Reads only
  // the request. Optional: by default every request of the page changes
  // something.
  virtual bool CorvaneAspChangesState(const WebRequest& /*RequestObject*/) { return true; }
  // The plug-in's setup window page (GET and POST of its own path), called
  // without the page guard of CorvaneAsp. Optional: a plug-in without one
  // answers the empty text.
  virtual std::string SetupPage(WebRequest& /*RequestObject*/, WebResponse& /*ResponseObject*/) { return {}; }
  // A member of the plug-in's own called by name by another plug-in (through
  // the host's plug-in objects), with its arguments; answers its result. The
  // one member that throws: a failure reaches the calling plug-in, as a
  // failing call on another object does. Optional: by default the plug-in
  // has no such member (VbError kErrNoSuchMember).
  virtual Variant CallMember(std::string_view member, const std::vector<Variant>& /*arguments*/) {
    throw VbError(kErrNoSuchMember, "Object doesn't support this property or method: " + std::string(member));
  }
};

// The plug-in library exports one C function of this name and type; the host
// finds it with dlsym and owns the instance it returns.
inline constexpr const char* kCreatePluginSymbol = "kvoCreatePlugin";
using CreatePluginFunction = HostPlugin* (*)();

}  // namespace kvo::host
