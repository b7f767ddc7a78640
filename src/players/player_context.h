#pragma once

// What a player asks of the program that holds it. The program's state object
// implements it and outlives its players; the players never include anything
// of the folders above them.

#include <cstdint>
#include <optional>
#include <string>

namespace kvo {

class PlayerContext {
 public:
  virtual ~PlayerContext() = default;

  // When scripting is on: the answer of the user-script procedure
  // "GetCurrentVolume" run with the slot number, as text. nullopt when
  // scripting is off. Throws what the script bridge throws.
  virtual std::optional<std::string> ScriptCurrentVolume(std::int16_t slot) = 0;
};

// A context without a user script (the remote server, tests).
class NoScriptPlayerContext final : public PlayerContext {
 public:
  std::optional<std::string> ScriptCurrentVolume(std::int16_t) override { return std::nullopt; }
};

}  // namespace kvo
