#pragma once

#include "players/player_context.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The plug-in's answers to what its players ask.
class RuntimePlayerContext final : public PlayerContext {
 public:
  explicit RuntimePlayerContext(RuntimeState& state) : state_(state) {}

  std::optional<std::string> ScriptCurrentVolume(std::int16_t slot) override;

 private:
  RuntimeState& state_;
};

}  // namespace kvo::runtime
