#pragma once

#include <filesystem>

namespace kvo::host {

// The folder of the plug-in's own files in the host folder: its library
// database and genre seed, the record of what its slots were given, the
// maintenance program's tag journal and reconcile report.
inline constexpr char kPluginDataFolder[] = "Data/kvoMusic";

// <host folder>/Data/kvoMusic.
inline std::filesystem::path PluginDataFolder(const std::filesystem::path& home) { return home / kPluginDataFolder; }

}  // namespace kvo::host
