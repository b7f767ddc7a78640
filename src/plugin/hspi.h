/*
 * Declares the object through which the host drives the plug-in. Members with real work are
 * defined in the source file and pass the owned RuntimeState on; the inline ones give fixed
 * answers or do nothing, because the host interface asks for infrared, trigger, action and
 * condition features that have no work here. The host registers its callback first, initialises,
 * sends commands and page requests, and finally shuts down. The state lives as long as the
 * instance, while the setup entry comes and goes within that time.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/host/host_plugin.h"
#include "runtime/runtime_state.h"
#include "web/frame_table.h"

namespace kvo::plugin {
// The name is enough here, since the class only holds a unique_ptr to it and returns a reference.
class SetupEntry;
}

namespace kvo::plugin {

using runtime::RuntimeState;

// The plug-in as the host sees it. The host creates one instance and calls it
// on the host thread only; every member traps its own errors. The instance owns
// the plug-in's shared state.
class hspi final : public host::HostPlugin {
 public:
  // The plug-in answering its pages from the plug-in's frame table
  // (frames.h); tests hand their own, which must outlive the instance.
  hspi();
  // Explicit, so a frame table does not turn into a plug-in instance by implicit conversion.
  explicit hspi(web::FrameTable frames);
  ~hspi() override;

  // The reference stays valid for the life of the instance: ShutdownIO empties parts of the state
  // but does not destroy the object.
  RuntimeState& State() noexcept { return *state_; }

  // The link, its text and the page title are plain storage for the host: what a setter stores,
  // the getter returns unchanged, and no other member reads them.
  std::string link() override { return link_; }
  void set_link(const std::string& value) override { link_ = value; }
  std::string linktext() override { return linktext_; }
  void set_linktext(const std::string& value) override { linktext_ = value; }
  std::string page_title() override { return page_title_; }
  void set_page_title(const std::string& value) override { page_title_ = value; }

  // A constant that touches no state, so it can be asked before RegisterCallback.
  std::int32_t Capabilities() override { return 4; }
  std::string Name() override { return runtime::kPluginName; }
  Variant RegisterCallback(host::HostCallback& frm) override;
  // Returns 0 in every state, so it does not tell whether InitIO has run.
  std::int16_t InterfaceStatus() override { return 0; }
  void ConfigX10() override;
  // Releases nothing itself; the plug-in's objects are released in ShutdownIO.
  Variant ShutDownX10() override { return {}; }
  std::string InitX10(std::int32_t port) override;
  // Commands arriving here are dropped without a log line; SetIO is the member that acts on device
  // commands.
  void exec(const Variant&, const std::string&, const std::string&, std::int16_t, std::int16_t, std::int16_t,
            std::int16_t) override {}
  Variant ExecWait(const Variant&, const std::string&, const std::string&, std::int16_t, std::int16_t, std::int16_t,
                   std::int16_t) override {
    return {};
  }
  std::string InitIO(std::int32_t port) override;
  void ShutdownIO() override;
  void ConfigIO() override;
  void SetIO(const Variant& dv, const std::string& HouseCode, const std::string& DeviceCode, std::int16_t command,
             std::int16_t Brightness, std::int16_t data1, std::int16_t data2) override;
  void SetIOPlayer(std::int16_t iPlayer, std::int16_t iValue) override;
  void SetIOVolume(std::int16_t iPlayer, std::int16_t iValue) override;
  void SetIOPlaylist(std::int16_t iPlayer, std::int16_t iValue) override;
  std::int32_t IRPortType() override { return 1; }
  std::string InitIR(std::int32_t port) override;
  // Like ShutDownX10 it does nothing and returns an empty value.
  Variant ShutDownIR() override { return {}; }
  // This and the following infrared limits are fixed numbers, independent of the settings and of
  // the players present.
  std::int16_t MaxKeys() override { return 25; }
  std::int16_t MaxDevices() override { return 10; }
  bool HasOptions() override { return true; }
  bool IRMatchSupport() override { return true; }
  bool SupportsIRMatch() override { return true; }
  std::int16_t MaxZones() override { return 1; }
  Variant IsMatchable(std::int32_t) override { return Variant(false); }
  void ConfigIR() override {}
  std::int32_t KeyColor(std::int32_t) override { return 0; }
  bool KeyLearnable(std::int32_t) override { return true; }
  void SetZone(std::int32_t) override {}
  // Sends nothing: the key number is ignored and the result is empty. LearnIR behaves alike.
  Variant PlayIR(std::int32_t) override { return {}; }
  Variant LearnIR(std::int32_t) override { return {}; }
  std::string Version() override;
  void ButtonPress(const Variant& ButtonName) override;
  // Trigger and action pages are declined here and in the next member, and the matching UI members
  // return empty texts. Turning either answer to true would need real bodies for those members.
  bool SupportsTriggerUI() override { return false; }
  bool SupportsActionUI() override { return false; }
  std::string TriggerUI(const Variant&) override { return {}; }
  std::string TriggerUIFormat(const std::string&) override { return {}; }
  void ModifyTriggerUI() override {}
  std::string CustomActionDialogUI(const Variant&) override { return {}; }
  Variant ValidateTriggerUI(const std::string&) override { return Variant(""); }
  Variant ValidateActionUI(const std::string&) override { return Variant(""); }
  // Conditions are declined in the same way, with empty results from the three members that
  // follow.
  bool SupportsConditionUI() override { return false; }
  std::string ConditionUI(std::int16_t) override { return {}; }
  std::string ConditionUIFormat(const Variant&) override { return {}; }
  std::string ConditionCheck(const Variant&) override { return {}; }
  std::string GenPage(const std::string&) override { return {}; }
  Variant SelectMenu(const Variant& strMenu) override;
  std::string ActionUI(const std::string&) override { return {}; }
  void ModifyActionUI() override {}
  std::string ActionUIFormat(const std::string&) override { return {}; }
  // Ignores the action it is given, in keeping with SupportsActionUI returning false.
  void TriggerAction(const std::string&) override {}
  Variant GetMethod(const Variant& iPlayerId, const Variant& sProperty) override;
  // The pointer tells a call without a value (null) from one that passes an empty Variant.
  void SetMethod(const Variant& iPlayerId, const Variant& sProperty, const Variant* Value = nullptr) override;
  Variant GetProperty(const Variant& iPlayerId, const Variant& sProperty) override;
  void SetProperty(const Variant& iPlayerId, const Variant& sProperty, const Variant& Value) override;
  void VREvent() override;
  void IsSpeakingEvent() override;
  Variant CorvaneAsp(host::WebRequest& RequestObject, host::WebResponse& ResponseObject) override;
  // By the frame table's change rules (RequestChangesState).
  bool CorvaneAspChangesState(const host::WebRequest& RequestObject) override;
  std::string SetupPage(host::WebRequest& RequestObject, host::WebResponse& ResponseObject) override;

  // The setup window (made on first use).
  SetupEntry& Setup();

 private:
  // Declared first and so destroyed last: setup_ holds a reference to this state and must go
  // before it.
  std::unique_ptr<RuntimeState> state_;
  // Set by the constructor only; both page building and the change question read it.
  web::FrameTable frames_;
  // Null until Setup() is first called and again after ShutdownIO, so it is reached through
  // Setup() and not directly.
  std::unique_ptr<SetupEntry> setup_;
  std::string link_;
  std::string linktext_;
  std::string page_title_;
};

}  // namespace kvo::plugin
