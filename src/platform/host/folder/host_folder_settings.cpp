/*
 * Answers the host's settings calls from INI files in the "Config" folder of the host folder. The
 * calls pass through to one IniStore, which takes the file name first where the host's calls take
 * it last. Version and the plug-in list come through the same store, from the host's own settings
 * file.
 */
#include "platform/host/folder/host_folder_settings.h"

#include "common/text.h"

namespace kvo::host {
namespace {

constexpr std::string_view kHostSettingsFile = "settings.ini";
constexpr std::string_view kPluginsSection = "Plugins";
constexpr std::string_view kDefaultVersion = "2.0.0.0";

}  // namespace

HostFolderSettings::HostFolderSettings(const std::filesystem::path& home, ini::Notifications notifications,
                                       FolderWatchSet* watches)
    : store_(home / "Config", notifications, watches) {}

std::string HostFolderSettings::GetINISetting(std::string_view section, std::string_view key,
                                              std::string_view default_value, std::string_view file) {
  return store_.Get(file, section, key, default_value);
}

void HostFolderSettings::SaveINISetting(std::string_view section, std::string_view key, std::string_view value,
                                        std::string_view file) {
  store_.Set(file, section, key, value);
}

std::string HostFolderSettings::GetINISection(std::string_view section, std::string_view file) {
  const std::vector<ini::IniFile::Entry> entries = store_.Section(file, section);
  std::size_t length = 0;
  // The 2 counts the '=' and the closing NUL: key "a" with value "10" takes 5 bytes.
  for (const auto& [key, value] : entries) length += key.size() + value.size() + 2;
  std::string text;
  text.reserve(length);
  for (const auto& [key, value] : entries) {
    text += key;
    text += '=';
    text += value;
    text += '\0';
  }
  return text;
}

std::string HostFolderSettings::Version() {
  return store_.Get(kHostSettingsFile, "Settings", "Version", kDefaultVersion);
}

std::vector<std::string> HostFolderSettings::GetPlugins() {
  std::vector<std::string> names;
  for (const auto& [name, value] : store_.Section(kHostSettingsFile, kPluginsSection)) {
    // Just the value "1" enables a plug-in, so an entry with "0" or an empty value stays in the
    // file but is not listed.
    if (Trim(value) == "1") names.push_back(name);
  }
  return names;
}

void HostFolderSettings::RecordPlugin(std::string_view name) {
  // Recorded by an earlier start: nothing to write (a full disk does not matter).
  if (Trim(store_.Get(kHostSettingsFile, kPluginsSection, name, "")) == "1") return;
  store_.Set(kHostSettingsFile, kPluginsSection, name, "1");
}

}  // namespace kvo::host
