/*
 * Settings go through the host object, which does the reading and saving, while the two folder
 * helpers work on text alone. Both helpers skip leading slashes the same way, so they split the
 * host folder at the same point.
 */
#include "runtime/settings/settings_file.h"

#include "common/path_text.h"
#include "platform/host/host_application.h"
#include "runtime/host_log.h"

namespace kvo::runtime {

std::string ReadSetting(RuntimeState& state, std::string_view key, std::string_view default_value) {
  return HostObject(state).GetINISetting(kIniSection, key, default_value, kIniFile);
}

void SaveSetting(RuntimeState& state, std::string_view key, std::string_view value) {
  HostObject(state).SaveINISetting(kIniSection, key, value, kIniFile);
}

std::string HostFolderDrive(std::string_view app_path) {
  std::size_t start = 0;
  while (start < app_path.size() && app_path[start] == '/') ++start;
  // With no further slash the whole remainder is the component; an empty path, or one of slashes
  // alone, gives an empty string.
  const std::size_t end = app_path.find('/', start);
  return std::string(app_path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string NetworkHostFolder(std::string_view computer, std::string_view drive, std::string_view app_path) {
  std::size_t start = 0;
  while (start < app_path.size() && app_path[start] == '/') ++start;
  const std::size_t end = app_path.find('/', start);
  // The rest keeps its leading slash: "/srv/hs" ends in "/hs", while "/srv" adds nothing after the
  // share.
  const std::string_view rest = end == std::string_view::npos ? std::string_view() : app_path.substr(end);
  return "//" + std::string(computer) + "/" + std::string(drive) + std::string(rest);
}

std::string LocalComputerName() { return ComputerNameKey(GetLocalComputerName()); }

}  // namespace kvo::runtime
