/*
 * Turns the host's calls by member name into actions on the simulated appliances and logs their
 * answers. RegisterCallback must come first, since logging and the playlist folder both go through
 * the host it stores. CallMember matches the name without regard to case, checks the argument
 * count, then runs the action; only AudreyVolumeStatus returns a value, the others an empty
 * Variant.
 */
#include "audrey_standin_plugin.h"

#include <stdexcept>

#include "common/text.h"
#include "common/vb.h"
#include "library/library_settings.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"

namespace kvo::audrey_standin {
namespace {

constexpr const char* kLogSource = "kvoAudrey";

std::string Argument(const std::vector<Variant>& arguments, std::size_t at) { return ToText(arguments.at(at)); }

// Runs before Argument is used, whose at() would otherwise throw std::out_of_range for a missing
// argument.
void CheckCount(std::string_view member, const std::vector<Variant>& arguments, std::size_t count) {
  if (arguments.size() != count) {
    throw VbError(kErrInvalidCall, std::string(member) + " takes " + std::to_string(count) + " arguments");
  }
}

}  // namespace

Variant AudreyStandinPlugin::RegisterCallback(host::HostCallback& frm) {
  hs_ = frm.GetHSIface();
  return {};
}

host::HostApplication& AudreyStandinPlugin::Hs() const {
  if (hs_ == nullptr) throw std::runtime_error("kvoAudrey has no host");
  return *hs_;
}

void AudreyStandinPlugin::Log(const std::string& message) const { Hs().writelog(kLogSource, message); }

Variant AudreyStandinPlugin::CallMember(std::string_view member, const std::vector<Variant>& arguments) {
  // Read from the settings at each load or save, so no folder is remembered between calls.
  const auto folder = [&] {
    return std::filesystem::path(Hs().GetINISetting(library::kSettingsSection, library::kPlaylistPath2.name, "",
                                                    library::kSettingsFile));
  };
  // Arguments are converted and the folder is read inside the action, so their failures are logged
  // too before the caller gets the exception. A wrong argument count is thrown outside it and not
  // logged.
  const auto logged = [&](const auto& action) {
    try {
      Log(action());
    } catch (const std::exception& error) {
      Log(std::string(member) + " failed: " + error.what());
      throw;
    }
  };
  if (EqualsNoCase(member, "AudreyMP3")) {
    CheckCount(member, arguments, 2);
    logged([&] { return appliances_.Transport(Argument(arguments, 0), Argument(arguments, 1)); });
  } else if (EqualsNoCase(member, "AudreyMP3Clear")) {
    CheckCount(member, arguments, 1);
    logged([&] { return appliances_.Clear(Argument(arguments, 0)); });
  } else if (EqualsNoCase(member, "AudreyMP3Load")) {
    CheckCount(member, arguments, 2);
    logged([&] { return appliances_.Load(Argument(arguments, 0), folder(), Argument(arguments, 1)); });
  } else if (EqualsNoCase(member, "AudreyMP3Save")) {
    CheckCount(member, arguments, 2);
    logged([&] { return appliances_.Save(Argument(arguments, 0), folder(), Argument(arguments, 1)); });
  } else if (EqualsNoCase(member, "AudreyVolumeStatus")) {
    CheckCount(member, arguments, 0);
    Log("volume " + appliances_.Volume());
    return Variant(appliances_.Volume());
  } else {
    return HostPlugin::CallMember(member, arguments);
  }
  return {};
}

}  // namespace kvo::audrey_standin
