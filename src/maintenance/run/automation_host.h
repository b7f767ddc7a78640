#pragma once

// The host's automation object as the maintenance program sees it: the
// host's INI files under HOME/Config/, the host log HOME/Logs/host.log
// (appended line by line, so it is safe beside a running kvohost), the host
// folder, and the plug-ins the host has enabled (Config/settings.ini, section
// "Plugins", key = plug-in name, value "1"), read as the host itself reads
// them (HostFolderSettings, HostLogFile). The other members of the host are
// not offered here and throw. Single-threaded.

#include <filesystem>

#include "platform/host/folder/host_folder_settings.h"
#include "platform/host/host_application.h"

namespace kvo::maintenance {

class AutomationHost final : public host::HostApplication {
 public:
  // Throws std::runtime_error when `home` is not a host folder (an existing
  // folder with a Config folder in it); nothing is written into it then.
  explicit AutomationHost(std::filesystem::path home);
  ~AutomationHost() override;

  std::string GetINISetting(std::string_view section, std::string_view key, std::string_view default_value,
                            std::string_view file) override;
  void SaveINISetting(std::string_view section, std::string_view key, std::string_view value,
                      std::string_view file) override;
  std::string GetINISection(std::string_view section, std::string_view file) override;
  // Appends "YYYY-MM-DD HH:MM:SS<TAB>source<TAB>message" to the host log.
  void writelog(std::string_view source, std::string_view message) override;
  std::string Version() override;
  std::string GetAppPath() override;
  std::vector<std::string> GetPlugins() override;
  // The plug-in's settings file, Config/kvoMusic.ini (its name in any letter case).
  std::filesystem::path SettingsFile();

  std::shared_ptr<host::HostDevice> GetDeviceByRef(std::int32_t ref) override;
  std::int32_t NewDeviceRef(std::string_view name) override;
  std::int32_t DeviceExistsRef(std::string_view code) override;
  std::shared_ptr<host::HostEnumerator> GetDeviceEnumerator() override;
  std::shared_ptr<host::HostEnumerator> GetEventEnumerator() override;
  std::shared_ptr<host::HostEvent> NewEventEx(std::string_view name) override;
  std::shared_ptr<host::HostDevice> GetDevice(std::int16_t index) override;
  std::int32_t NewDevice(std::string_view name) override;
  std::int32_t DeviceExists(std::string_view code) override;
  std::vector<std::shared_ptr<host::HostDevice>> GetDeviceList() override;
  std::vector<std::shared_ptr<host::HostEvent>> GetEventList() override;
  std::int32_t NewEvent(std::string_view name) override;
  std::shared_ptr<host::HostEvent> GetEvent(std::int16_t index) override;
  std::int32_t DeviceCount() override;
  void DeleteDevice(std::int32_t ref) override;
  std::string GetDeviceCode(std::string_view full_name) override;
  std::string DeviceString(std::string_view code) override;
  void SetDeviceString(std::string_view code, std::string_view text) override;
  void SetDeviceStatus(std::string_view code, std::int32_t status) override;
  void SetDeviceLastChange(std::string_view code, double ole_date) override;
  bool IsON(std::string_view code) override;
  bool isOff(std::string_view code) override;
  double DeviceValue(std::string_view code) override;
  void DeviceValuesAdd(std::string_view code, std::string_view value_names, bool replace) override;
  void RegisterEventCB(std::int32_t event_type, host::HostEventListener* listener) override;
  void CreateVar(std::string_view name) override;
  void SaveVar(std::string_view name, const Variant& value) override;
  void DeleteVar(std::string_view name) override;
  void speak(std::string_view text) override;
  std::string LastVoiceCommand() override;
  void launch(std::string_view program, const std::vector<std::string>& arguments) override;

 private:
  std::filesystem::path home_;
  host::HostFolderSettings settings_;
};

}  // namespace kvo::maintenance
