#pragma once

#include <array>
#include <cstdint>

namespace kvo::runtime {

inline constexpr int kPlayerTypeCount = 6;

// Per-type counts and first slots of the player slot table, filled from the
// settings at every reading.
struct SlotCounts {
  std::array<std::int16_t, kPlayerTypeCount> gPlayerCount{};
  std::int16_t gFirstCDJ = -1;
  std::int16_t gFirstAudrey = -1;
  std::int16_t gFirstWinamp = -1;
  std::int16_t gFirstWMP = -1;
  std::int16_t gFirstSliMP3 = -1;
  std::int16_t gFirstCustom = -1;
  std::int16_t gPlayerTotal = 0;
  std::int16_t gDefaultPlayer = 0;

  // The first slot of a type (0 CDJ .. 5 Custom).
  std::int16_t& FirstSlot(int type) noexcept {
    std::int16_t* firsts[] = {&gFirstCDJ, &gFirstAudrey, &gFirstWinamp, &gFirstWMP, &gFirstSliMP3, &gFirstCustom};
    return *firsts[type];
  }
};

}  // namespace kvo::runtime
