#pragma once

#include <filesystem>
#include <memory>

#include "platform/host/host_plugin.h"
#include "platform/host/plugin_object.h"

namespace kvo::host {

// A plug-in shared library loaded with dlopen, and the one plug-in instance
// its factory (kvoCreatePlugin) created. The instance is destroyed before the
// library is closed; Plugin() must not be called after DestroyPlugin().
class PluginLibrary {
 public:
  // Throws std::runtime_error naming the library and the loader's reason.
  explicit PluginLibrary(const std::filesystem::path& file);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  HostPlugin& Plugin() noexcept { return *plugin_; }
  // The plug-in as other plug-ins reach it (Name, members by name). Made
  // once; after DestroyPlugin its calls throw std::runtime_error.
  std::shared_ptr<PluginObject> Object();

  // Destroys the plug-in instance now, keeping the library loaded: the host
  // does this before it destroys its loop, whose queued handlers and
  // services may hold the library's code.
  void DestroyPlugin() noexcept;

 private:
  class Reachable;

  void* handle_ = nullptr;
  std::shared_ptr<Reachable> object_;
  std::unique_ptr<HostPlugin> plugin_;
};

}  // namespace kvo::host
