/*
 * Implements the host interface in memory, so a test can seed the public maps, run code against
 * the interface and then read back what it did. Settings, device strings and device status are
 * written and read through the same maps, while log lines, speech and program starts are appended
 * in call order. Most other members are fixed answers or do nothing. There is no locking, so calls
 * from several threads need ordering by the test.
 */
#pragma once

// A small host for the script tests: settings in a map, a log in memory,
// device strings and values, the speech and programs it was asked for.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/vb_error.h"
#include "platform/host/host_application.h"

namespace kvo::script_test {

class FakeHost : public host::HostApplication {
 public:
  std::map<std::string, std::string> ini;  // "file|section|key" -> value
  std::vector<std::pair<std::string, std::string>> log;
  std::map<std::string, std::string> device_strings;
  // Kept apart from device_values: setting a status leaves the value as it was.
  std::map<std::string, std::int32_t> device_status;
  // No member writes this map, so a test fills it directly.
  std::map<std::string, double> device_values;
  std::vector<std::string> spoken;
  std::vector<std::vector<std::string>> launched;

  std::string GetINISetting(std::string_view section, std::string_view key, std::string_view default_value,
                            std::string_view file) override {
    const auto found = ini.find(Key(section, key, file));
    // The default is used only when the key is absent; a setting saved as empty text comes back
    // empty.
    return found == ini.end() ? std::string(default_value) : found->second;
  }
  void SaveINISetting(std::string_view section, std::string_view key, std::string_view value,
                      std::string_view file) override {
    ini[Key(section, key, file)] = std::string(value);
  }
  std::string GetINISection(std::string_view, std::string_view) override { return {}; }
  void writelog(std::string_view source, std::string_view message) override {
    log.emplace_back(std::string(source), std::string(message));
  }
  std::string Version() override { return "2.0.0.0"; }
  std::string GetAppPath() override { return "/srv/host"; }
  std::vector<std::string> GetPlugins() override { return {}; }
  // Lookups of devices and events find nothing: objects are null, references -1 and lists empty,
  // so code under test takes its "not found" path.
  std::shared_ptr<host::HostDevice> GetDeviceByRef(std::int32_t) override { return nullptr; }
  std::int32_t NewDeviceRef(std::string_view) override { return -1; }
  std::int32_t DeviceExistsRef(std::string_view) override { return -1; }
  std::shared_ptr<host::HostEnumerator> GetDeviceEnumerator() override { return nullptr; }
  std::shared_ptr<host::HostEnumerator> GetEventEnumerator() override { return nullptr; }
  std::shared_ptr<host::HostEvent> NewEventEx(std::string_view) override { return nullptr; }
  std::shared_ptr<host::HostDevice> GetDevice(std::int16_t) override { return nullptr; }
  std::int32_t NewDevice(std::string_view) override { return -1; }
  std::int32_t DeviceExists(std::string_view) override { return -1; }
  std::vector<std::shared_ptr<host::HostDevice>> GetDeviceList() override { return {}; }
  std::vector<std::shared_ptr<host::HostEvent>> GetEventList() override { return {}; }
  std::int32_t NewEvent(std::string_view) override { return -1; }
  std::shared_ptr<host::HostEvent> GetEvent(std::int16_t) override { return nullptr; }
  std::int32_t DeviceCount() override { return 0; }
  void DeleteDevice(std::int32_t) override {}
  std::string GetDeviceCode(std::string_view) override { return {}; }
  // Reading an unknown code answers empty text but also inserts an entry, so the map's size does
  // not count the devices written.
  std::string DeviceString(std::string_view code) override { return device_strings[std::string(code)]; }
  void SetDeviceString(std::string_view code, std::string_view text) override {
    device_strings[std::string(code)] = std::string(text);
  }
  void SetDeviceStatus(std::string_view code, std::int32_t status) override {
    // Thrown before anything is stored, which gives the tests a host failure whose number and text
    // they can follow out to the script's error.
    if (code.empty()) throw VbError(kErrInvalidCall, "no such device");
    device_status[std::string(code)] = status;
  }
  void SetDeviceLastChange(std::string_view, double) override {}
  // Status 2 is on and 3 is off. An unknown code reads as 0, so both this and isOff answer false
  // for it.
  bool IsON(std::string_view code) override { return device_status[std::string(code)] == 2; }
  bool isOff(std::string_view code) override { return device_status[std::string(code)] == 3; }
  double DeviceValue(std::string_view code) override { return device_values[std::string(code)]; }
  void DeviceValuesAdd(std::string_view, std::string_view, bool) override {}
  void RegisterEventCB(std::int32_t, host::HostEventListener*) override {}
  void CreateVar(std::string_view) override {}
  void SaveVar(std::string_view, const Variant&) override {}
  void DeleteVar(std::string_view) override {}
  void speak(std::string_view text) override { spoken.emplace_back(text); }
  std::string LastVoiceCommand() override { return {}; }
  void launch(std::string_view program, const std::vector<std::string>& arguments) override {
    // The program comes first and its arguments follow in one list, so "/usr/bin/mpc" with
    // "volume" and "40" is recorded as three elements.
    std::vector<std::string> call{std::string(program)};
    call.insert(call.end(), arguments.begin(), arguments.end());
    launched.push_back(std::move(call));
  }

 private:
  static std::string Key(std::string_view section, std::string_view key, std::string_view file) {
    // The file leads although it is the last parameter: section "Corvane", key "Volume" in
    // "kvoMusic.ini" becomes "kvoMusic.ini|Corvane|Volume". A test that fills ini directly must
    // use this form, and letter case counts.
    return std::string(file) + "|" + std::string(section) + "|" + std::string(key);
  }
};

}  // namespace kvo::script_test
