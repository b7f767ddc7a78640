#include "platform/host/host_plugin.h"
#include "plugin/hspi.h"

// The host finds this function by name and owns the instance it returns.
extern "C" __attribute__((visibility("default"))) kvo::host::HostPlugin* kvoCreatePlugin() {
  return new kvo::plugin::hspi();
}
