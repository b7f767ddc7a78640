/*
 * Serves settings, the log and the host folder out of one home directory: INI reads and writes,
 * the version and the plug-in list are passed on to settings_, and log lines are appended under
 * Logs. The constructor checks the folder before settings_ is built, so no object comes to exist
 * for a folder that fails the check. The remaining members end in NotOffered, which throws, so
 * code that runs on this host must not depend on devices, events, variables or speech.
 */
#include "maintenance/run/automation_host.h"

#include <stdexcept>

#include "common/vb_error.h"
#include "library/library_settings.h"
#include "platform/host/folder/host_log_file.h"

namespace kvo::maintenance {
namespace {

// Being noreturn, this lets members with a return type consist of the one call, without a return
// statement. The name in the text is the literal the member passes, so GetDevice(3) gives a
// message ending in ": GetDevice"; a renamed member needs its literal changed too.
[[noreturn]] void NotOffered(std::string_view member) {
  throw VbError(kErrNoSuchMember, "Object doesn't support this property or method: " + std::string(member));
}

// Refuses a folder that is not a host folder (kvohost makes its Config
// folder on its first start) before anything is written into it.
const std::filesystem::path& ExistingFolder(const std::filesystem::path& home) {
  // is_directory answers false for a missing path and follows links, so a link to a folder passes.
  // When the status cannot be read it throws filesystem_error, itself a runtime_error, so catching
  // that type covers this case too.
  if (!std::filesystem::is_directory(home)) throw std::runtime_error("host folder not found: " + home.string());
  if (!std::filesystem::is_directory(home / "Config")) {
    throw std::runtime_error(home.string() + " is not a host folder: it has no Config folder (kvohost --home " +
                             home.string() + " makes one)");
  }
  // Handing the same reference back lets the check sit inside the initializer of settings_. It
  // refers to home_, which the class declares before settings_ and which is therefore already set;
  // with the two fields swapped, the check would read a path not yet constructed.
  return home;
}

}  // namespace

// The run reads its settings at its start and ends: the Config folder's
// change notifications would only cost their watch's end at exit.
AutomationHost::AutomationHost(std::filesystem::path home)
    : home_(std::move(home)), settings_(ExistingFolder(home_), ini::Notifications::kNone) {}

AutomationHost::~AutomationHost() = default;

std::string AutomationHost::GetINISetting(std::string_view section, std::string_view key,
                                          std::string_view default_value, std::string_view file) {
  return settings_.GetINISetting(section, key, default_value, file);
}

void AutomationHost::SaveINISetting(std::string_view section, std::string_view key, std::string_view value,
                                    std::string_view file) {
  settings_.SaveINISetting(section, key, value, file);
}

std::string AutomationHost::GetINISection(std::string_view section, std::string_view file) {
  return settings_.GetINISection(section, file);
}

void AutomationHost::writelog(std::string_view source, std::string_view message) {
  // The path is joined from home_ at each call, so a relative home follows the working directory
  // of that moment.
  host::HostLogFile::Append(home_ / "Logs" / "host.log", source, message);
}

std::string AutomationHost::Version() { return settings_.Version(); }

// Gives the path as the constructor got it, neither made absolute nor given a trailing separator.
std::string AutomationHost::GetAppPath() { return home_.string(); }

std::vector<std::string> AutomationHost::GetPlugins() { return settings_.GetPlugins(); }

std::filesystem::path AutomationHost::SettingsFile() {
  return settings_.Store().PathOf(library::kSettingsFile);
}

// The members from here on throw without looking at their arguments, hence the unnamed parameters.
std::shared_ptr<host::HostDevice> AutomationHost::GetDeviceByRef(std::int32_t) { NotOffered("GetDeviceByRef"); }
std::int32_t AutomationHost::NewDeviceRef(std::string_view) { NotOffered("NewDeviceRef"); }
std::int32_t AutomationHost::DeviceExistsRef(std::string_view) { NotOffered("DeviceExistsRef"); }
std::shared_ptr<host::HostEnumerator> AutomationHost::GetDeviceEnumerator() { NotOffered("GetDeviceEnumerator"); }
std::shared_ptr<host::HostEnumerator> AutomationHost::GetEventEnumerator() { NotOffered("GetEventEnumerator"); }
std::shared_ptr<host::HostEvent> AutomationHost::NewEventEx(std::string_view) { NotOffered("NewEventEx"); }
std::shared_ptr<host::HostDevice> AutomationHost::GetDevice(std::int16_t) { NotOffered("GetDevice"); }
std::int32_t AutomationHost::NewDevice(std::string_view) { NotOffered("NewDevice"); }
std::int32_t AutomationHost::DeviceExists(std::string_view) { NotOffered("DeviceExists"); }
std::vector<std::shared_ptr<host::HostDevice>> AutomationHost::GetDeviceList() { NotOffered("GetDeviceList"); }
std::vector<std::shared_ptr<host::HostEvent>> AutomationHost::GetEventList() { NotOffered("GetEventList"); }
std::int32_t AutomationHost::NewEvent(std::string_view) { NotOffered("NewEvent"); }
std::shared_ptr<host::HostEvent> AutomationHost::GetEvent(std::int16_t) { NotOffered("GetEvent"); }
// Throws rather than answering 0, so a caller cannot mistake this host for one that has no
// devices.
std::int32_t AutomationHost::DeviceCount() { NotOffered("DeviceCount"); }
void AutomationHost::DeleteDevice(std::int32_t) { NotOffered("DeleteDevice"); }
std::string AutomationHost::GetDeviceCode(std::string_view) { NotOffered("GetDeviceCode"); }
std::string AutomationHost::DeviceString(std::string_view) { NotOffered("DeviceString"); }
void AutomationHost::SetDeviceString(std::string_view, std::string_view) { NotOffered("SetDeviceString"); }
void AutomationHost::SetDeviceStatus(std::string_view, std::int32_t) { NotOffered("SetDeviceStatus"); }
void AutomationHost::SetDeviceLastChange(std::string_view, double) { NotOffered("SetDeviceLastChange"); }
// Neither this nor isOff answers false: code that tests one to infer the other gets the error.
bool AutomationHost::IsON(std::string_view) { NotOffered("IsON"); }
bool AutomationHost::isOff(std::string_view) { NotOffered("isOff"); }
double AutomationHost::DeviceValue(std::string_view) { NotOffered("DeviceValue"); }
void AutomationHost::DeviceValuesAdd(std::string_view, std::string_view, bool) { NotOffered("DeviceValuesAdd"); }
// The listener is not kept, so its owner has nothing to unregister.
void AutomationHost::RegisterEventCB(std::int32_t, host::HostEventListener*) { NotOffered("RegisterEventCB"); }
void AutomationHost::CreateVar(std::string_view) { NotOffered("CreateVar"); }
void AutomationHost::SaveVar(std::string_view, const Variant&) { NotOffered("SaveVar"); }
void AutomationHost::DeleteVar(std::string_view) { NotOffered("DeleteVar"); }
void AutomationHost::speak(std::string_view) { NotOffered("speak"); }
std::string AutomationHost::LastVoiceCommand() { NotOffered("LastVoiceCommand"); }
void AutomationHost::launch(std::string_view, const std::vector<std::string>&) { NotOffered("launch"); }

}  // namespace kvo::maintenance
