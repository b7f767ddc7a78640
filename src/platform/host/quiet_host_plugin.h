/*
 * Gives each member it overrides an inert body: arguments are dropped, setters keep nothing, and
 * queries answer a fixed zero, false or empty value. The class has no fields, so its members may
 * be called in whatever order. They don't consult each other either, so a derived class that
 * brings one of a related group to life must override the others with it. Name and CallMember are
 * not defined here.
 */
#pragma once

#include <string>

#include "platform/host/host_plugin.h"

namespace kvo::host {

// A plug-in whose host members all do nothing and answer empty: the base of
// a plug-in that offers only its Name and members other plug-ins call by
// name (CallMember).
class QuietHostPlugin : public HostPlugin {
 public:
  std::string link() override { return {}; }
  // The text is dropped, so link() stays empty after a set; linktext and page_title behave alike.
  void set_link(const std::string&) override {}
  std::string linktext() override { return {}; }
  void set_linktext(const std::string&) override {}
  std::string page_title() override { return {}; }
  void set_page_title(const std::string&) override {}
  std::int32_t Capabilities() override { return 0; }
  // The HostCallback reference isn't kept, so a derived class that needs the host later must
  // override this and store it.
  Variant RegisterCallback(HostCallback&) override { return {}; }
  std::int16_t InterfaceStatus() override { return 0; }
  void ConfigX10() override {}
  Variant ShutDownX10() override { return {}; }
  std::string InitX10(std::int32_t) override { return {}; }
  void exec(const Variant&, const std::string&, const std::string&, std::int16_t, std::int16_t, std::int16_t,
            std::int16_t) override {}
  Variant ExecWait(const Variant&, const std::string&, const std::string&, std::int16_t, std::int16_t, std::int16_t,
                   std::int16_t) override {
    return {};
  }
  // Acquires nothing, which is why ShutdownIO has nothing to release; a derived class that opens
  // something here must override both.
  std::string InitIO(std::int32_t) override { return {}; }
  void ShutdownIO() override {}
  void ConfigIO() override {}
  void SetIO(const Variant&, const std::string&, const std::string&, std::int16_t, std::int16_t, std::int16_t,
             std::int16_t) override {}
  void SetIOPlayer(std::int16_t, std::int16_t) override {}
  void SetIOVolume(std::int16_t, std::int16_t) override {}
  void SetIOPlaylist(std::int16_t, std::int16_t) override {}
  std::int32_t IRPortType() override { return 0; }
  std::string InitIR(std::int32_t) override { return {}; }
  Variant ShutDownIR() override { return {}; }
  std::int16_t MaxKeys() override { return 0; }
  std::int16_t MaxDevices() override { return 0; }
  bool HasOptions() override { return false; }
  bool IRMatchSupport() override { return false; }
  bool SupportsIRMatch() override { return false; }
  std::int16_t MaxZones() override { return 0; }
  // An explicit false rather than a default-built Variant, in line with the plain bool answers of
  // IRMatchSupport and SupportsIRMatch.
  Variant IsMatchable(std::int32_t) override { return Variant(false); }
  void ConfigIR() override {}
  std::int32_t KeyColor(std::int32_t) override { return 0; }
  bool KeyLearnable(std::int32_t) override { return false; }
  void SetZone(std::int32_t) override {}
  Variant PlayIR(std::int32_t) override { return {}; }
  Variant LearnIR(std::int32_t) override { return {}; }
  std::string Version() override { return {}; }
  void ButtonPress(const Variant&) override {}
  // Overriding TriggerUI alone leaves this answer false.
  bool SupportsTriggerUI() override { return false; }
  bool SupportsActionUI() override { return false; }
  std::string TriggerUI(const Variant&) override { return {}; }
  std::string TriggerUIFormat(const std::string&) override { return {}; }
  void ModifyTriggerUI() override {}
  std::string CustomActionDialogUI(const Variant&) override { return {}; }
  Variant ValidateTriggerUI(const std::string&) override { return Variant(""); }
  Variant ValidateActionUI(const std::string&) override { return Variant(""); }
  bool SupportsConditionUI() override { return false; }
  std::string ConditionUI(std::int16_t) override { return {}; }
  std::string ConditionUIFormat(const Variant&) override { return {}; }
  std::string ConditionCheck(const Variant&) override { return {}; }
  std::string GenPage(const std::string&) override { return {}; }
  Variant SelectMenu(const Variant&) override { return {}; }
  std::string ActionUI(const std::string&) override { return {}; }
  void ModifyActionUI() override {}
  std::string ActionUIFormat(const std::string&) override { return {}; }
  void TriggerAction(const std::string&) override {}
  Variant GetMethod(const Variant&, const Variant&) override { return {}; }
  // Default arguments follow the static type of the call: through QuietHostPlugin the last one may
  // be left out, through HostPlugin that class's own declaration decides.
  void SetMethod(const Variant&, const Variant&, const Variant* = nullptr) override {}
  // Answers alike for each name, known or not, and a value given to SetProperty can't be read
  // back.
  Variant GetProperty(const Variant&, const Variant&) override { return {}; }
  void SetProperty(const Variant&, const Variant&, const Variant&) override {}
  void VREvent() override {}
  void IsSpeakingEvent() override {}
  // Leaves the WebResponse untouched; a derived class with a page must fill it in its own
  // override.
  Variant CorvaneAsp(WebRequest&, WebResponse&) override { return {}; }
};

}  // namespace kvo::host
