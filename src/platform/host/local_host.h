#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/event_loop.h"  // for Timer
#include "platform/host/folder/host_folder_settings.h"
#include "platform/host/folder/host_log_file.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "platform/host/host_tables.h"
#include "platform/host/refusal_log.h"
#include "platform/ini/ini_store.h"

namespace kvo::process {
class ChildProcess;
}

namespace kvo::host {

struct Place;

// Host event types of RegisterEventCB's mask and of the first element of the
// parameters HSEvent receives.
inline constexpr std::int32_t kEventTypeVoice = 1;
inline constexpr std::int32_t kEventTypeLog = 2;

// The stand-in for the home-automation host over one host folder:
//   Config/           INI files by name (settings.ini: [Settings] Version,
//                     Latitude and Longitude (decimal degrees, north and
//                     east positive; Greenwich when missing), [Plugins]
//                     NAME=1 for each loaded plug-in)
//   Logs/host.log     the host log
//   Data/hostdata.ini the device, event and variable tables (HostTables)
// It is both the host application object and the callback object. It needs
// no web server and no loaded library, so a plug-in's tests can use it on a
// temporary folder as their host. Host thread only (the loop's thread).
class LocalHost final : public HostApplication, public HostCallback {
 public:
  struct Options {
    bool echo_log_to_stderr = true;
    // The host log's bound (0: none); see LogFile.
    std::uintmax_t log_max_bytes = HostLogFile::kDefaultMaxBytes;
    // How long repeated refusals from one address are counted in one line.
    std::chrono::milliseconds refusal_period = RefusalLog::kDefaultPeriod;
  };
  struct MenuEntry {
    std::string plugin;
    std::string text;
  };
  // Runs the action of a host event that calls a plug-in member by script
  // ("&hs.GetPlugins("NAME").MEMBER()"): plug-in name and member name.
  using PluginCall = std::function<void(const std::string& plugin, const std::string& member)>;

  // Creates Config/, Data/ and Logs/ under `home` when missing. Throws
  // std::runtime_error when the folder cannot be created or read.
  LocalHost(std::filesystem::path home, EventLoop& loop);
  LocalHost(std::filesystem::path home, EventLoop& loop, Options options);
  ~LocalHost() override;

  // Creates the whole host folder layout (Config, Data, Data/kvoMusic,
  // Scripts, Scripts/kvoMusic, html, Logs, bin/kvoMusic). Throws std::runtime_error.
  static void CreateHostFolder(const std::filesystem::path& home);

  const std::filesystem::path& Home() const noexcept { return home_; }
  ini::IniStore& Settings() noexcept { return settings_.Store(); }
  HostTables& Tables() noexcept { return *tables_; }
  const std::filesystem::path& LogPath() const noexcept { return log_.Path(); }

  // Records a loaded plug-in in settings.ini [Plugins].
  void RecordPlugin(std::string_view name);
  // Records a loaded plug-in and lists it among PluginObjects (after those
  // added before it); a record that cannot be written is logged.
  void AddPlugin(std::shared_ptr<PluginObject> plugin);
  const std::vector<MenuEntry>& Menus() const noexcept { return menus_; }
  void SetPluginCall(PluginCall call) { plugin_call_ = std::move(call); }

  // A recognised phrase: becomes LastVoiceCommand, then every event whose
  // voice grammar ("vcmd" field) the phrase matches runs its action, and the
  // listeners of voice events get {1, phrase}.
  void VoiceCommand(std::string phrase);
  // Runs the action of an event: a plug-in member call by script, or the
  // event named by its "events" field. Other actions are logged as not run.
  void RunEvent(std::int32_t ref);

  // Logs a refused request from `address` (see RefusalLog): "Host", then
  // `what` and `reason`; repeated ones are counted.
  void LogRefusal(std::string_view what, std::string_view address, std::string_view reason);

  // Writes the tables when they changed. Throws std::runtime_error. Without
  // it, a change that creates or deletes a device, event or variable is
  // written from the loop at once, and changed values within a second.
  void SaveTables();

  // --- HostApplication.
  std::string GetINISetting(std::string_view section, std::string_view key, std::string_view default_value,
                            std::string_view file) override;
  void SaveINISetting(std::string_view section, std::string_view key, std::string_view value,
                      std::string_view file) override;
  std::string GetINISection(std::string_view section, std::string_view file) override;
  void writelog(std::string_view source, std::string_view message) override;
  std::string Version() override;
  std::string GetAppPath() override;
  std::vector<std::string> GetPlugins() override;
  std::vector<std::shared_ptr<PluginObject>> PluginObjects() override { return plugin_objects_; }
  std::shared_ptr<HostDevice> GetDeviceByRef(std::int32_t ref) override;
  std::int32_t NewDeviceRef(std::string_view name) override;
  std::int32_t DeviceExistsRef(std::string_view code) override;
  std::shared_ptr<HostEnumerator> GetDeviceEnumerator() override;
  std::shared_ptr<HostEnumerator> GetEventEnumerator() override;
  std::shared_ptr<HostEvent> NewEventEx(std::string_view name) override;
  std::shared_ptr<HostDevice> GetDevice(std::int16_t index) override;
  std::int32_t NewDevice(std::string_view name) override;
  std::int32_t DeviceExists(std::string_view code) override;
  std::vector<std::shared_ptr<HostDevice>> GetDeviceList() override;
  std::vector<std::shared_ptr<HostEvent>> GetEventList() override;
  std::int32_t NewEvent(std::string_view name) override;
  std::shared_ptr<HostEvent> GetEvent(std::int16_t index) override;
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
  void RegisterEventCB(std::int32_t event_type, HostEventListener* listener) override;
  void CreateVar(std::string_view name) override;
  void SaveVar(std::string_view name, const Variant& value) override;
  void DeleteVar(std::string_view name) override;
  std::string sunrise() override;
  std::string sunset() override;
  void speak(std::string_view text) override;
  std::string LastVoiceCommand() override;
  void launch(std::string_view program, const std::vector<std::string>& arguments) override;

  // --- HostCallback.
  HostApplication* GetHSIface() override;
  void RegisterMenu(std::string_view plugin_name, std::string_view menu_text) override;
  std::int32_t GetNextFreeIOCode() override;
  void ValueChangeEvent(std::string_view device_code, double value) override;
  void ForceFront(std::int64_t window_handle) override;
  EventLoop& Loop() override;
  bool StopAsked() override { return stop_asked_ != nullptr && stop_asked_(); }
  // What StopAsked asks: a function any thread may call (the program's stop
  // signals); none: never asked.
  void SetStopAsked(bool (*asked)() noexcept) noexcept { stop_asked_ = asked; }

 private:
  Place HostPlace();
  struct Listener {
    std::int32_t mask;
    HostEventListener* listener;
  };

  DeviceRecord& RequireDevice(std::int32_t ref);
  void NotifyListeners(std::int32_t type, std::vector<Variant> parms);
  void ScheduleSave();
  void SaveTablesLogged() noexcept;

  std::filesystem::path home_;
  EventLoop& loop_;
  HostFolderSettings settings_;
  HostLogFile log_;
  RefusalLog refusals_;
  std::shared_ptr<HostTables> tables_;
  Timer save_timer_;  // one-shot: enabled by a changed value
  std::vector<MenuEntry> menus_;
  std::vector<Listener> listeners_;
  std::vector<process::ChildProcess> launched_;
  std::string last_voice_command_;
  PluginCall plugin_call_;
  std::vector<std::shared_ptr<PluginObject>> plugin_objects_;
  bool save_pending_ = false;
  // Lets posted work find out that the host is gone.
  std::shared_ptr<LocalHost*> alive_;
  // What StopAsked asks (SetStopAsked).
  bool (*stop_asked_)() noexcept = nullptr;
};

// True when the phrase is one sentence of a voice grammar: one alternative of
// each group "(a|b|...)" in order, separated by blanks, without case; a
// recogniser hears nothing else. A grammar without groups matches nothing.
bool VoiceGrammarMatches(std::string_view grammar, std::string_view phrase);

// The plug-in name and member of a script action "&hs.GetPlugins("NAME").MEMBER()";
// false when the action has another form.
bool ParsePluginCallAction(std::string_view action, std::string& plugin, std::string& member);

}  // namespace kvo::host
