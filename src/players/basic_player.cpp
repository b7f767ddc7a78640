#include "players/basic_player.h"

namespace kvo {

std::string BasicPlayer::ID() const { return std::to_string(static_cast<int>(type_)); }

}  // namespace kvo
