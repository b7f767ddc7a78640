/*
 * Adapts a host plug-in object to the AudreyPlugin interface. FindAudreyPlugin searches the host's
 * list by Name and wraps the match; the wrapper forwards its methods through CallMember under the
 * same member names, with text arguments as Variants. It shares ownership of the plug-in object,
 * and exceptions pass through it uncaught.
 */
#include "platform/audrey/audrey_plugin.h"

#include <vector>

#include "common/variant.h"
#include "common/vb.h"
#include "platform/host/host_application.h"

namespace kvo::audrey {
namespace {

// The sibling as the host lists it: each call made by member name.
class HostAudreyPlugin final : public AudreyPlugin {
 public:
  explicit HostAudreyPlugin(std::shared_ptr<host::PluginObject> plugin) noexcept : plugin_(std::move(plugin)) {}

  void AudreyMP3(const std::string& name, const std::string& action) override {
    plugin_->CallMember("AudreyMP3", {Variant(name), Variant(action)});
  }
  void AudreyMP3Clear(const std::string& name) override { plugin_->CallMember("AudreyMP3Clear", {Variant(name)}); }
  void AudreyMP3Load(const std::string& name, const std::string& file) override {
    plugin_->CallMember("AudreyMP3Load", {Variant(name), Variant(file)});
  }
  void AudreyMP3Save(const std::string& name, const std::string& file) override {
    plugin_->CallMember("AudreyMP3Save", {Variant(name), Variant(file)});
  }
  std::string AudreyVolumeStatus() override { return ToText(plugin_->CallMember("AudreyVolumeStatus", {})); }

 private:
  std::shared_ptr<host::PluginObject> plugin_;
};

}  // namespace

std::shared_ptr<AudreyPlugin> FindAudreyPlugin(host::HostApplication& hs) {
  std::shared_ptr<host::PluginObject> found;
  for (auto& plugin : hs.PluginObjects()) {
    // There is no break, so a later match replaces an earlier one; the null test keeps an empty
    // entry from being dereferenced.
    if (plugin && plugin->Name() == kAudreyPluginName) found = plugin;
  }
  if (!found) return nullptr;
  return std::make_shared<HostAudreyPlugin>(std::move(found));
}

}  // namespace kvo::audrey
