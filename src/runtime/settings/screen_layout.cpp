/*
 * Reads the screen settings, which are comma-separated lists, into the shared state. From the
 * column sizes it derives one button size attribute per column, and from two parallel lists a map
 * of client address to screen size.
 */
#include "runtime/settings/screen_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "common/text.h"
#include "common/vb.h"
#include "runtime/settings/settings_file.h"
#include "runtime/settings/settings_keys.h"

namespace kvo::runtime {
namespace {

constexpr std::int16_t kButtonsForScaledWidth = 10;
constexpr int kButtonMargin = 7;
constexpr double kButtonWidth = 60;

std::string WithoutQuotes(std::string_view text) { return ReplaceAll(text, "\"", ""); }

}  // namespace

void ReadScreenLists(RuntimeState& state) {
  for (const auto& key : settings_keys::kScreenListKeys) {
    // Each row of the key table carries a pointer to the settings member it fills, so the table
    // alone decides which lists are read.
    state.settings.*key.list = Split(ReadSetting(state, key.name, key.default_value), ",");
  }
}

void GetScreenSettings(RuntimeState& state) {
  ReadScreenLists(state);
  // Must follow the reading of the lists, since the attributes are computed from the layout.
  BuildButtonSizeAttr(state.settings, state.settings.gButtonCount);
}

void BuildButtonSizeAttr(ScreenLayout& layout, std::int16_t button_count) {
  layout.gButtonSizeAttr.assign(layout.gColScreen.size(), std::string());
  for (std::size_t i = 0; i < layout.gColScreen.size(); ++i) {
    std::string width = NumberText(kButtonWidth);
    // Fewer buttons keep the full 60 whatever the column's width; this test also keeps the
    // division below from meeting a zero count.
    if (button_count >= kButtonsForScaledWidth) {
      // Shared out of the column, but never larger than the button's own
      // size: larger buttons would not fit the height of the bar's row.
      const double column = ToDouble(Variant(layout.gColScreen[i]));
      // A column of 800 with 16 buttons gives 50 - 7 = 43; one of 1000 with 10 gives 93, cut to
      // 60.
      width = NumberText(std::min(std::floor(column / button_count) - kButtonMargin, kButtonWidth));
    }
    layout.gButtonSizeAttr[i] = " width='" + width + "' height='" + width + "' ";
  }
}

void ReadClientScreens(RuntimeState& state) {
  // Cleared first, so each early return below leaves an empty map and not the previous reading's
  // entries.
  state.settings.gClientScreens.clear();
  const std::string addresses =
      WithoutQuotes(ReadSetting(state, settings_keys::kClientSizeIP.name, settings_keys::kClientSizeIP.default_value));
  if (addresses.empty()) return;
  const std::vector<std::string> address_list = Split(addresses, ",");
  const std::string sizes =
      WithoutQuotes(ReadSetting(state, settings_keys::kClientSize.name, settings_keys::kClientSize.default_value));
  if (sizes.empty()) return;
  const std::vector<std::string> size_list = Split(sizes, ",");
  // Addresses and sizes are paired by position, so with unequal lengths no pair is taken.
  if (address_list.size() != size_list.size()) return;
  for (std::size_t i = 0; i < address_list.size(); ++i) {
    // Skips the size along with the address: "a,,c" with "800,640,1024" gives a 800 and c 1024.
    if (address_list[i].empty()) continue;
    // try_emplace keeps the first size when an address is listed twice.
    state.settings.gClientScreens.try_emplace(address_list[i], Val(size_list[i]));
  }
}

double ValOrZero(std::string_view text) noexcept {
  if (!IsNumeric(text)) return 0;
  try {
    return ToDouble(Variant(text));
  } catch (const std::exception&) {
    // Covers text that passes IsNumeric but still fails to convert.
    return 0;
  }
}

}  // namespace kvo::runtime
