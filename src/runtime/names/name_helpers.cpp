/*
 * Passes text to the cleaner in namespace kvo; without the `kvo::` qualifier the string_view
 * overload would call itself.
 */
#include "runtime/names/name_helpers.h"

#include "common/name_cleaner.h"
#include "common/vb.h"

namespace kvo::runtime {

std::string NoNasties(std::string_view value) { return kvo::NoNasties(value); }

std::string NoNasties(const Variant& value) { return NoNasties(std::string_view(ToText(value))); }

void CountButton(std::int16_t& count, bool flag) noexcept {
  if (flag) ++count;
}

}  // namespace kvo::runtime
