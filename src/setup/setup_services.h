#pragma once

namespace kvo::setup {

// What the setup window asks of the plug-in above it. Host thread only.
class SetupServices {
 public:
  virtual ~SetupServices() = default;
  // Makes the running plug-in read its settings again (settings, playlist
  // and player devices, user script, its "Init" hook). Never throws.
  virtual void ReinitializeSettings() noexcept = 0;
};

}  // namespace kvo::setup
