#include "players/basic_player.h"

#include "players/player_members.h"

namespace kvo {

std::string BasicPlayer::ID() const { return std::to_string(static_cast<int>(type_)); }

bool BasicPlayer::Refuses(std::string_view member) {
  const ProgramNeed need = ProgramNeedOf(member);
  if (refusal_log_ == nullptr || need == ProgramNeed::kNone || (need == ProgramNeed::kStartsIt && StartsItsProgram()) || IsRemote()) return false;
  const std::optional<std::string> why = ProgramGone();
  if (!why) {
    refused_.Clear();  // it runs: the counts start afresh
    return false;
  }
  refused_.Refuse(*refusal_log_, Name(), member, *why);
  return true;
}

}  // namespace kvo
