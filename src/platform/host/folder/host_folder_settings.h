#pragma once

// The settings part of a host over a host folder: the INI files under
// HOME/Config/, answered as the host's settings calls answer, and the host's
// own settings file "settings.ini" ([Settings] Version, [Plugins] NAME=1 for
// each enabled plug-in). One thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini/ini_store.h"

namespace kvo::host {

class HostFolderSettings {
 public:
  // The store over HOME/Config/, created when missing, its watch one of
  // `watches` when given (ini::IniStore). Throws std::runtime_error when it
  // cannot be created.
  explicit HostFolderSettings(const std::filesystem::path& home,
                              ini::Notifications notifications = ini::Notifications::kTaken,
                              FolderWatchSet* watches = nullptr);

  ini::IniStore& Store() noexcept { return store_; }

  // The stored value, or `default_value` when the file, section or key is missing.
  std::string GetINISetting(std::string_view section, std::string_view key, std::string_view default_value,
                            std::string_view file);
  // Throws what IniStore::Set throws.
  void SaveINISetting(std::string_view section, std::string_view key, std::string_view value, std::string_view file);
  // Every entry of the section as "key=value" followed by a NUL character.
  std::string GetINISection(std::string_view section, std::string_view file);

  // [Settings] Version of settings.ini, "2.0.0.0" when missing.
  std::string Version();
  // The names in [Plugins] of settings.ini whose value is "1" (blanks around
  // it ignored), in the file's order.
  std::vector<std::string> GetPlugins();
  // Records a plug-in as enabled in [Plugins]; writes nothing when it is.
  void RecordPlugin(std::string_view name);

 private:
  ini::IniStore store_;
};

}  // namespace kvo::host
