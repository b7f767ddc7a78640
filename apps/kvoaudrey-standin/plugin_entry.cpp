#include "audrey_standin_plugin.h"

// The host finds this function by name and owns the instance it returns.
extern "C" __attribute__((visibility("default"))) kvo::host::HostPlugin* kvoCreatePlugin() {
  return new kvo::audrey_standin::AudreyStandinPlugin();
}
