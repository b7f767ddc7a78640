#pragma once

// The sibling plug-in that drives the Audrey appliances: its five calls, each
// on the appliance named first. The host lists it among its plug-ins by the
// Name "kvoAudrey". Host thread only.

#include <memory>
#include <string>

namespace kvo::host {
class HostApplication;
}

namespace kvo::audrey {

inline constexpr const char* kAudreyPluginName = "kvoAudrey";

// Every call throws what the sibling throws; the caller's trap logs it.
class AudreyPlugin {
 public:
  virtual ~AudreyPlugin() = default;

  // A transport action: "prev", "next", "play", "pause" or "stop".
  virtual void AudreyMP3(const std::string& name, const std::string& action) = 0;
  // Empties the appliance's playlist.
  virtual void AudreyMP3Clear(const std::string& name) = 0;
  // Loads an .m3u playlist file into the appliance's player.
  virtual void AudreyMP3Load(const std::string& name, const std::string& file) = 0;
  // Saves the appliance's playlist under that file name.
  virtual void AudreyMP3Save(const std::string& name, const std::string& file) = 0;
  // The volume, as the sibling words it.
  virtual std::string AudreyVolumeStatus() = 0;
};

// Finds the sibling for a player being made; nullptr when there is none.
class AudreyPluginFinder {
 public:
  virtual ~AudreyPluginFinder() = default;
  virtual std::shared_ptr<AudreyPlugin> FindAudreyPlugin() = 0;
};

// The last of the host's plug-in objects whose Name is "kvoAudrey", called by
// member name with text arguments; nullptr when the host lists none. Throws
// what the host throws.
std::shared_ptr<AudreyPlugin> FindAudreyPlugin(host::HostApplication& hs);

}  // namespace kvo::audrey
