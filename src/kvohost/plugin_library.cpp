/*
 * Loads a plug-in library, has its factory create the plug-in, and gives other plug-ins a shared
 * object that forwards their calls to it. Destruction runs in a fixed order: the shared object
 * forgets the plug-in, the plug-in is destroyed, then the library is closed.
 */
#include "kvohost/plugin_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace kvo::host {

// Holders may keep this object longer than the plug-in lives, so it owns nothing and each call
// goes through Loaded, which throws once Forget has run.
class PluginLibrary::Reachable final : public PluginObject {
 public:
  explicit Reachable(HostPlugin& plugin) noexcept : plugin_(&plugin) {}
  void Forget() noexcept { plugin_ = nullptr; }

  std::string Name() override { return Loaded().Name(); }
  Variant CallMember(std::string_view member, const std::vector<Variant>& arguments) override {
    return Loaded().CallMember(member, arguments);
  }

 private:
  HostPlugin& Loaded() const {
    if (plugin_ == nullptr) throw std::runtime_error("the plug-in is unloaded");
    return *plugin_;
  }

  HostPlugin* plugin_;
};

PluginLibrary::PluginLibrary(const std::filesystem::path& file) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
  // library's symbols from resolving those of libraries loaded later.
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
  // Covers both a library without the factory symbol and a factory that returned null.
  if (plugin == nullptr) {
    ::dlclose(handle_);
    throw std::runtime_error("the plug-in " + file.string() + " has no " + kCreatePluginSymbol +
                             " or it created nothing");
  }
  plugin_.reset(plugin);
}

std::shared_ptr<PluginObject> PluginLibrary::Object() {
  if (!object_) object_ = std::make_shared<Reachable>(*plugin_);
  return object_;
}

void PluginLibrary::DestroyPlugin() noexcept {
  // Forgotten first, so a call arriving while the plug-in is being destroyed throws instead of
  // reaching it. A second DestroyPlugin does nothing more.
  if (object_) object_->Forget();
  plugin_.reset();
}

PluginLibrary::~PluginLibrary() {
  // The plug-in's destructor is library code and must run before dlclose; left to the member's own
  // destruction, it would run after.
  DestroyPlugin();
  ::dlclose(handle_);
}

}  // namespace kvo::host
