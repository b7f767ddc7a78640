/*
 * Turns the host's dotted version text into one number, and tells the generation from the first
 * character alone.
 */
#include "runtime/devices/host_version.h"

#include "common/text.h"
#include "common/vb.h"
#include "platform/host/host_application.h"
#include "runtime/host_log.h"

namespace kvo::runtime {

std::int32_t HostVersionNumber(std::string_view version_text) {
  const auto parts = Split(version_text, ".");
  if (parts.size() < 3) return 0;
  const std::int32_t major = ToInteger(Variant(parts[0]));
  const std::int16_t minor = ToInteger(Variant(parts[1]));
  const std::int32_t build = ToInteger(Variant(parts[2]));
  // Kept to 16 bits: minor 32 gives 32000, while 33 would give 33000 and throws.
  const std::int16_t minor_thousands = CheckedInteger(static_cast<long long>(minor) * 1000);
  return CheckedLong(static_cast<long long>(major) * 100000 + minor_thousands + build);
}

std::int32_t GetHSVersion(RuntimeState& state) {
  std::int32_t number = 0;
  TrapAndLog(state, "GetHSVersion", [&] { number = HostVersionNumber(state.host.Hs().Version()); });
  return number;
}

bool IsNewerHostGeneration(std::string_view version_text) noexcept {
  if (version_text.empty()) return false;
  const char first = version_text.front();
  // A first character that is no digit counts as 0, so such a text gives false.
  const int digit = (first >= '0' && first <= '9') ? first - '0' : 0;
  return digit > 1;
}

}  // namespace kvo::runtime
