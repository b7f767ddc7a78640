/*
 * Implements a host object over one home folder and answers a small set of calls: INI settings,
 * the log, version, path and plugin list. Settings go through one IniStore rooted at the Config
 * folder, so Version and GetPlugins see what SaveINISetting put in that store. Log lines bypass
 * the store and are appended to Logs/host.log with plain POSIX calls. The device, event, variable,
 * voice and launch members do no work and end in the same exception, so a caller that reaches for
 * them fails at once instead of getting an invented value.
 */
#include "maintenance/automation_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "common/vb_error.h"
#include "platform/ini/ini_store.h"

namespace kvo::maintenance {
namespace {

// Marked noreturn so that members with a return type can consist of this call alone, without a
// return statement. The text is Visual Basic's message for a missing member, with the member's
// name added to show which call was made.
[[noreturn]] void NotOffered(std::string_view member) {
  throw VbError(kErrNoSuchMember, "Object doesn't support this property or method: " + std::string(member));
}

// A log line must stay one line.
std::string OneLine(std::string_view text) {
  // Works on a copy and swaps characters one for one, so the length stays the same: "a\r\nb"
  // becomes "a", two blanks, "b".
  std::string result(text);
  for (char& c : result) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return result;
}

}  // namespace

// The home folder must exist before the host is built; otherwise construction throws and there is
// no object. Later calls rely on home_ without checking it again.
AutomationHost::AutomationHost(std::filesystem::path home) : home_(std::move(home)) {
  if (!std::filesystem::is_directory(home_)) throw std::runtime_error("host folder not found: " + home_.string());
  store_ = std::make_unique<ini::IniStore>(home_ / "Config");
}

// Defaulted here, where ini_store.h is included, because destroying the owned IniStore needs its
// complete type.
AutomationHost::~AutomationHost() = default;

std::string AutomationHost::GetINISetting(std::string_view section, std::string_view key,
                                          std::string_view default_value, std::string_view file) {
  // The store takes the file first, while this interface takes it last. All of these arguments are
  // string views, so the compiler would not notice a swapped pair.
  return store_->Get(file, section, key, default_value);
}

void AutomationHost::SaveINISetting(std::string_view section, std::string_view key, std::string_view value,
                                    std::string_view file) {
  store_->Set(file, section, key, value);
}

// Packs a section into one string, each entry closed by a NUL: A=1 and B=2 give "A=1\0B=2\0", 8
// characters. An empty section gives an empty string. Callers must use the string's size, since
// reading it as a C string stops after the first entry.
std::string AutomationHost::GetINISection(std::string_view section, std::string_view file) {
  std::string result;
  for (const auto& [key, value] : store_->Section(file, section)) {
    result += key + "=" + value;
    result += '\0';
  }
  return result;
}

void AutomationHost::writelog(std::string_view source, std::string_view message) {
  const std::filesystem::path folder = home_ / "Logs";
  // Does nothing when the folder is already there, so the first log line creates it and later ones
  // just pass.
  std::filesystem::create_directories(folder);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, unlike localtime, whose shared buffer another
  // thread could overwrite.
  localtime_r(&now, &local);
  // The format yields 19 characters and a terminating NUL, which fits in 32.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = std::string(stamp) + "\t" + OneLine(source) + "\t" + OneLine(message) + "\n";
  const std::string path = (folder / "host.log").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("Cannot open the host log " + path + ": " + std::strerror(errno));
  // One write per line: with O_APPEND the line lands whole after the host's lines.
  const ssize_t written = ::write(fd, line.data(), line.size());
  // Kept before close, which may itself change errno.
  const int error = errno;
  ::close(fd);
  // A short write counts as a failure too, because part of a line would then be in the log.
  if (written != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("Cannot write the host log " + path + ": " + std::strerror(error));
  }
}

std::string AutomationHost::Version() { return GetINISetting("Settings", "Version", "2.0.0.0", "settings.ini"); }

std::string AutomationHost::GetAppPath() { return home_.string(); }

std::vector<std::string> AutomationHost::GetPlugins() {
  std::vector<std::string> names;
  for (const auto& [key, value] : store_->Section("settings.ini", "Plugins")) {
    // The value has to equal "1" exactly; an entry with other text, such as "true", is left out of
    // the list.
    if (value == "1") names.push_back(key);
  }
  return names;
}

// From here on the parameters are unnamed because nothing reads them. Offering one of these
// members means replacing its body; the signature can stay.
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
std::int32_t AutomationHost::DeviceCount() { NotOffered("DeviceCount"); }
void AutomationHost::DeleteDevice(std::int32_t) { NotOffered("DeleteDevice"); }
std::string AutomationHost::GetDeviceCode(std::string_view) { NotOffered("GetDeviceCode"); }
std::string AutomationHost::DeviceString(std::string_view) { NotOffered("DeviceString"); }
void AutomationHost::SetDeviceString(std::string_view, std::string_view) { NotOffered("SetDeviceString"); }
void AutomationHost::SetDeviceStatus(std::string_view, std::int32_t) { NotOffered("SetDeviceStatus"); }
void AutomationHost::SetDeviceLastChange(std::string_view, double) { NotOffered("SetDeviceLastChange"); }
bool AutomationHost::IsON(std::string_view) { NotOffered("IsON"); }
bool AutomationHost::isOff(std::string_view) { NotOffered("isOff"); }
double AutomationHost::DeviceValue(std::string_view) { NotOffered("DeviceValue"); }
void AutomationHost::DeviceValuesAdd(std::string_view, std::string_view, bool) { NotOffered("DeviceValuesAdd"); }
// Throws before the listener is stored, so the host never holds this pointer.
void AutomationHost::RegisterEventCB(std::int32_t, host::HostEventListener*) { NotOffered("RegisterEventCB"); }
void AutomationHost::CreateVar(std::string_view) { NotOffered("CreateVar"); }
void AutomationHost::SaveVar(std::string_view, const Variant&) { NotOffered("SaveVar"); }
void AutomationHost::DeleteVar(std::string_view) { NotOffered("DeleteVar"); }
void AutomationHost::speak(std::string_view) { NotOffered("speak"); }
std::string AutomationHost::LastVoiceCommand() { NotOffered("LastVoiceCommand"); }
void AutomationHost::launch(std::string_view, const std::vector<std::string>&) { NotOffered("launch"); }

}  // namespace kvo::maintenance
