/*
 * Fills the Audrey slots in two passes over one slot table. The first gives each slot its defaults
 * before the section is read, so a throwing read_section or an empty text leaves complete,
 * unavailable slots. The second parses the entries and overrides only the slots they reach.
 */
#include "players/audrey/audrey_names.h"

#include <cstdint>
#include <vector>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "players/slot_table.h"

namespace kvo {

void GetAudreyNames(SlotTable& slots, const std::function<std::string()>& read_section) {
  const int count = slots.gPlayerCount[static_cast<int>(PlayerType::Audrey)];
  const int first = slots.gFirstAudrey;
  if (count < 1) return;
  for (int i = 0; i < count; ++i) {
    Player& player = slots.At(first + i);
    player.SetName(i == 0 ? std::string("Audrey") : "Audrey " + std::to_string(i + 1));
    player.SetIndex(static_cast<std::int16_t>(first + i));
    player.SetIcon("Audrey.gif");
    player.SetHandle(-1);
    player.SetAvailable(false);
  }

  std::string text = ReplaceAll(read_section(), "\"", "");
  text = ReplaceAll(ReplaceAll(text, "~1", "["), "~2", "]");
  if (text.empty()) return;
  const int last = first + count - 1;
  // The length is given explicitly: built from the bare literal, the separator would end at its
  // NUL and be empty.
  for (const std::string& entry : Split(text, std::string_view("\0", 1))) {
    if (Trim(entry).empty()) continue;
    const std::vector<std::string> pair = Split(entry, "=");
    if (pair.size() != 2 || pair[0].empty() || pair[1].empty()) continue;
    const std::vector<std::string> fields = Split(pair[1], ",");
    if (fields.size() < 2 || fields[0].empty()) continue;
    const std::string number = fields[1].size() > 1 ? fields[1].substr(1) : std::string();
    if (!IsNumeric(number)) continue;
    const double unit = BankersRound(ToDouble(Variant(number)));
    // Unit 11 gives 1, the second slot; 6 gives 0.5, which rounds to the even 0, and 16 gives 1.5,
    // which rounds to 2. The slot stays a double until it is range-checked, so a huge number is
    // never cast to int.
    const double slot = first + BankersRound((unit - 1) / 10);
    if (slot >= first && slot <= last) {
      Player& player = slots.At(static_cast<int>(slot));
      player.SetName(fields[0] + " Audrey");
      player.SetHandle(0);
      player.SetAvailable(slots.gPlayerEnabled[static_cast<std::size_t>(slot)]);
    }
    if (slot >= last) break;
  }
}

}  // namespace kvo
