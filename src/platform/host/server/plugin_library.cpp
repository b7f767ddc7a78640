/*
 * Loads a plug-in's shared library, calls the creating function it exports, and keeps the created
 * object and the library handle together until both are released.
 */
#include "platform/host/server/plugin_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace kvo::host {

PluginLibrary::PluginLibrary(const std::filesystem::path& file) {
  // RTLD_NOW resolves every function at load, so a missing one fails here with a reason and not at
  // some later call.
  handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = ::dlerror();
    throw std::runtime_error("cannot load the plug-in: " + std::string(reason ? reason : file.string()));
  }
  ::dlerror();
  void* symbol = ::dlsym(handle_, kCreatePluginSymbol);
  const auto create = reinterpret_cast<CreatePluginFunction>(symbol);
  HostPlugin* plugin = nullptr;
  try {
    plugin = create == nullptr ? nullptr : create();
  } catch (const std::exception& error) {
    ::dlclose(handle_);
    throw std::runtime_error("the plug-in " + file.string() + " failed to start: " + error.what());
  }
  if (plugin == nullptr) {
    ::dlclose(handle_);
    throw std::runtime_error("the plug-in " + file.string() + " has no " + kCreatePluginSymbol +
                             " or it created nothing");
  }
  plugin_.reset(plugin);
}

PluginLibrary::~PluginLibrary() {
  // The plug-in's code, its destructor included, lives in the library, so the object must go
  // before dlclose.
  plugin_.reset();
  ::dlclose(handle_);
}

}  // namespace kvo::host
