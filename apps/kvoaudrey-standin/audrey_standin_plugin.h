#pragma once

#include <string>

#include "appliances.h"
#include "platform/host/quiet_host_plugin.h"

namespace kvo::host {
class HostApplication;
}

namespace kvo::audrey_standin {

// A host plug-in named "kvoAudrey" that stands in for the sibling plug-in of
// the Audrey appliances: its host members do nothing; the five calls other
// plug-ins make by name act on simulated appliances and write one host log
// line each (source "kvoAudrey"). Playlists are bare names in kvoMusic's .m3u
// playlist folder. Host thread only.
class AudreyStandinPlugin final : public host::QuietHostPlugin {
 public:
  std::string Name() override { return "kvoAudrey"; }
  std::string Version() override { return "1.0"; }
  Variant RegisterCallback(host::HostCallback& frm) override;

  // AudreyMP3(name, action), AudreyMP3Clear(name), AudreyMP3Load(name, file),
  // AudreyMP3Save(name, file), AudreyVolumeStatus(). Throws VbError
  // kErrNoSuchMember for another member, VbError kErrInvalidCall for a wrong
  // number of arguments, and what the appliance's action throws (logged first).
  Variant CallMember(std::string_view member, const std::vector<Variant>& arguments) override;

 private:
  host::HostApplication& Hs() const;
  void Log(const std::string& message) const;

  host::HostApplication* hs_ = nullptr;
  Appliances appliances_;
};

}  // namespace kvo::audrey_standin
