#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_objects.h"
#include "platform/host/plugin_object.h"

namespace kvo::host {

// The host application object ("hs"): every call the plug-in and the
// maintenance program make of the host. Host thread only. Calls throw on
// failure (the caller's trap logs it); none is retried.
class HostApplication {
 public:
  virtual ~HostApplication() = default;

  // --- Settings store: INI files by name in the host's configuration folder.
  // Section and key names compare without case; values are kept exactly.
  virtual std::string GetINISetting(std::string_view section, std::string_view key, std::string_view default_value,
                                    std::string_view file) = 0;
  virtual void SaveINISetting(std::string_view section, std::string_view key, std::string_view value,
                              std::string_view file) = 0;
  // The section's entries "key=value", each followed by a NUL.
  virtual std::string GetINISection(std::string_view section, std::string_view file) = 0;

  // --- Log, identity.
  virtual void writelog(std::string_view source, std::string_view message) = 0;
  // Dot-separated numbers, such as "2.0.0.0".
  virtual std::string Version() = 0;
  // The host folder.
  virtual std::string GetAppPath() = 0;
  // The Name of every plug-in the host has loaded (enabled).
  virtual std::vector<std::string> GetPlugins() = 0;
  // The plug-ins the host has loaded, in the order it loaded them, as objects
  // other plug-ins call by member name. A host without such objects lists none.
  virtual std::vector<std::shared_ptr<PluginObject>> PluginObjects() { return {}; }

  // --- Devices of the newer generation: addressed by reference number.
  virtual std::shared_ptr<HostDevice> GetDeviceByRef(std::int32_t ref) = 0;
  virtual std::int32_t NewDeviceRef(std::string_view name) = 0;
  // Reference of the device with that code, -1 when there is none.
  virtual std::int32_t DeviceExistsRef(std::string_view code) = 0;
  virtual std::shared_ptr<HostEnumerator> GetDeviceEnumerator() = 0;
  virtual std::shared_ptr<HostEnumerator> GetEventEnumerator() = 0;
  virtual std::shared_ptr<HostEvent> NewEventEx(std::string_view name) = 0;

  // --- Devices of the older generation: addressed by index (1 .. DeviceCount).
  virtual std::shared_ptr<HostDevice> GetDevice(std::int16_t index) = 0;
  virtual std::int32_t NewDevice(std::string_view name) = 0;
  // Index of the device with that code, -1 when there is none.
  virtual std::int32_t DeviceExists(std::string_view code) = 0;
  virtual std::vector<std::shared_ptr<HostDevice>> GetDeviceList() = 0;
  virtual std::vector<std::shared_ptr<HostEvent>> GetEventList() = 0;
  // Index of the new event; GetEvent(index) gives the event.
  virtual std::int32_t NewEvent(std::string_view name) = 0;
  virtual std::shared_ptr<HostEvent> GetEvent(std::int16_t index) = 0;

  // --- Devices of both generations.
  virtual std::int32_t DeviceCount() = 0;
  // Deletes the device with that reference number.
  virtual void DeleteDevice(std::int32_t ref) = 0;
  // Code of the device whose full name is "location name".
  virtual std::string GetDeviceCode(std::string_view full_name) = 0;
  virtual std::string DeviceString(std::string_view code) = 0;
  virtual void SetDeviceString(std::string_view code, std::string_view text) = 0;
  // 2 on, 3 off.
  virtual void SetDeviceStatus(std::string_view code, std::int32_t status) = 0;
  virtual void SetDeviceLastChange(std::string_view code, double ole_date) = 0;
  virtual bool IsON(std::string_view code) = 0;
  virtual bool isOff(std::string_view code) = 0;
  virtual double DeviceValue(std::string_view code) = 0;
  virtual void DeviceValuesAdd(std::string_view code, std::string_view value_names, bool replace) = 0;

  // --- Events.
  // Registers a listener for host events of that type (3: log and voice events).
  virtual void RegisterEventCB(std::int32_t event_type, HostEventListener* listener) = 0;

  // --- Host variables.
  virtual void CreateVar(std::string_view name) = 0;
  virtual void SaveVar(std::string_view name, const Variant& value) = 0;
  virtual void DeleteVar(std::string_view name) = 0;

  // --- Sun: today's sunrise and sunset where the host is, as local times
  // ("6:07 AM"); the empty text on a day without one, or from a host that
  // does not know its place.
  virtual std::string sunrise() { return {}; }
  virtual std::string sunset() { return {}; }

  // --- Speech, voice, programs.
  virtual void speak(std::string_view text) = 0;
  // The last phrase the host recognised (System.LastVoiceCommand).
  virtual std::string LastVoiceCommand() = 0;
  // Starts a program with its arguments (an argument vector, no shell), without waiting.
  virtual void launch(std::string_view program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace kvo::host
