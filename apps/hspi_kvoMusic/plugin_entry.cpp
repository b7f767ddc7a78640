#include "platform/host/host_plugin.h"
#include "runtime/hspi.h"
#include "web/process_asp.h"

// The host finds this function by name and owns the instance it returns.
extern "C" __attribute__((visibility("default"))) kvo::host::HostPlugin* kvoCreatePlugin() {
  auto* plugin = new kvo::runtime::hspi();
  kvo::web::InstallWebFramework(plugin->State());
  return plugin;
}
