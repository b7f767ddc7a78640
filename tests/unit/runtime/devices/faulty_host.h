/*
 * Wraps another host::HostApplication so that a test can make device lookups fail at a chosen
 * moment while the rest of the host keeps working. DeviceExists and DeviceExistsRef first run a
 * check that throws while the flag is set; the other overrides forward straight to the wrapped
 * host and hand back its result. The wrapper keeps no devices, events or settings of its own, so
 * whatever is done through it lands in the wrapped host and can be checked there.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/vb_error.h"
#include "platform/host/host_application.h"

namespace kvo::runtime {

// Passes every call to a real host, except that device lookups by code fail
// while `fail_lookups` is set.
class FaultyHost final : public host::HostApplication {
 public:
  // Keeps a reference, so the wrapped host must outlive this object.
  explicit FaultyHost(host::HostApplication& real) : real_(real) {}

  // Read anew at each lookup, so a test can set up devices through the wrapper, switch failures
  // on, and switch them off again. It starts off.
  bool fail_lookups = false;

  // While the flag is set the exception leaves before the real host is asked. The caller therefore
  // sees a failed call, not an answer that the device is missing.
  std::int32_t DeviceExistsRef(std::string_view code) override {
    FailLookup();
    return real_.DeviceExistsRef(code);
  }
  std::int32_t DeviceExists(std::string_view code) override {
    FailLookup();
    return real_.DeviceExists(code);
  }

  // From here on the flag has no effect, not even on calls that take a device code, such as
  // DeviceString or IsON.
  std::string GetINISetting(std::string_view s, std::string_view k, std::string_view d, std::string_view f) override {
    return real_.GetINISetting(s, k, d, f);
  }
  void SaveINISetting(std::string_view s, std::string_view k, std::string_view v, std::string_view f) override {
    real_.SaveINISetting(s, k, v, f);
  }
  std::string GetINISection(std::string_view s, std::string_view f) override { return real_.GetINISection(s, f); }
  void writelog(std::string_view source, std::string_view message) override { real_.writelog(source, message); }
  std::string Version() override { return real_.Version(); }
  std::string GetAppPath() override { return real_.GetAppPath(); }
  std::vector<std::string> GetPlugins() override { return real_.GetPlugins(); }
  // Takes a reference number, not a code, so it still answers while lookups by code fail.
  std::shared_ptr<host::HostDevice> GetDeviceByRef(std::int32_t ref) override { return real_.GetDeviceByRef(ref); }
  std::int32_t NewDeviceRef(std::string_view name) override { return real_.NewDeviceRef(name); }
  std::shared_ptr<host::HostEnumerator> GetDeviceEnumerator() override { return real_.GetDeviceEnumerator(); }
  std::shared_ptr<host::HostEnumerator> GetEventEnumerator() override { return real_.GetEventEnumerator(); }
  std::shared_ptr<host::HostEvent> NewEventEx(std::string_view name) override { return real_.NewEventEx(name); }
  std::shared_ptr<host::HostDevice> GetDevice(std::int16_t index) override { return real_.GetDevice(index); }
  std::int32_t NewDevice(std::string_view name) override { return real_.NewDevice(name); }
  std::vector<std::shared_ptr<host::HostDevice>> GetDeviceList() override { return real_.GetDeviceList(); }
  std::vector<std::shared_ptr<host::HostEvent>> GetEventList() override { return real_.GetEventList(); }
  std::int32_t NewEvent(std::string_view name) override { return real_.NewEvent(name); }
  std::shared_ptr<host::HostEvent> GetEvent(std::int16_t index) override { return real_.GetEvent(index); }
  std::int32_t DeviceCount() override { return real_.DeviceCount(); }
  void DeleteDevice(std::int32_t ref) override { real_.DeleteDevice(ref); }
  std::string GetDeviceCode(std::string_view full_name) override { return real_.GetDeviceCode(full_name); }
  std::string DeviceString(std::string_view code) override { return real_.DeviceString(code); }
  void SetDeviceString(std::string_view code, std::string_view text) override { real_.SetDeviceString(code, text); }
  void SetDeviceStatus(std::string_view code, std::int32_t status) override { real_.SetDeviceStatus(code, status); }
  void SetDeviceLastChange(std::string_view code, double date) override { real_.SetDeviceLastChange(code, date); }
  bool IsON(std::string_view code) override { return real_.IsON(code); }
  bool isOff(std::string_view code) override { return real_.isOff(code); }
  double DeviceValue(std::string_view code) override { return real_.DeviceValue(code); }
  void DeviceValuesAdd(std::string_view code, std::string_view names, bool replace) override {
    real_.DeviceValuesAdd(code, names, replace);
  }
  // The listener goes to the real host as it is; the wrapper does not put itself between the two.
  void RegisterEventCB(std::int32_t type, host::HostEventListener* listener) override {
    real_.RegisterEventCB(type, listener);
  }
  void CreateVar(std::string_view name) override { real_.CreateVar(name); }
  void SaveVar(std::string_view name, const Variant& value) override { real_.SaveVar(name, value); }
  void DeleteVar(std::string_view name) override { real_.DeleteVar(name); }
  void speak(std::string_view text) override { real_.speak(text); }
  std::string LastVoiceCommand() override { return real_.LastVoiceCommand(); }
  void launch(std::string_view program, const std::vector<std::string>& arguments) override {
    real_.launch(program, arguments);
  }

 private:
  // Must run before the forward in both lookups; const because it only reads the flag.
  void FailLookup() const {
    if (fail_lookups) throw VbError(kErrInvalidCall, "Invalid procedure call or argument");
  }

  // Not owned: destroying the wrapper leaves the real host as it was.
  host::HostApplication& real_;
};

}  // namespace kvo::runtime
