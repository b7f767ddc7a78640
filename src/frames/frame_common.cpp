/*
 * Helpers the frame pages share: checked lookups in the layout lists and the playlist record, and
 * two ways to the user script, one that asks it for a value and one that offers it an action
 * before the player carries it out. They keep no state of their own and reach settings, script and
 * players through the RuntimeState passed in.
 */
#include "frames/frame_common.h"

#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "players/player.h"
#include "players/player_members.h"
#include "runtime/host_log.h"
#include "runtime/script/user_script.h"
#include "runtime/script_hooks.h"

namespace kvo::frames {

std::string LayoutEntry(RuntimeState& state, web::RequestContext& r, const std::vector<std::string>& list, std::string_view trap_name) {
  const auto index = static_cast<std::size_t>(r.gScreenIndex);
  if (r.gScreenIndex >= 0 && index < list.size()) return list[index];
  // Logged even when entry 0 can stand in: index 3 in a list of 3 logs and gives entry 0. An empty
  // list throws after logging, so a caller's trap sees it as well.
  runtime::LogError(state, trap_name, VbError(kErrSubscript, "Subscript out of range"));
  if (list.empty()) throw VbError(kErrSubscript, "Subscript out of range");
  return list.front();
}

std::string Html(std::string_view text) { return HtmlEscape(text); }

void HookThenMember(RuntimeState& state, int slot, runtime::Hook hook, std::string_view member,
                    std::function<void()> then) {
  runtime::OfferThenDo(state, slot, hook, runtime::SlotParameter(slot), member,
                       [member, then = std::move(then)](Player& player) {
                         CallMember(player, member, MemberCall::Method, {});
                         // Reached only when CallMember returned; a throw there skips it.
                         if (then) then();
                       });
}

std::string AskScript(RuntimeState& state, runtime::Hook hook, std::string_view parameter) {
  if (!state.settings.gScriptEnable || !state.gUserScript) return {};
  return state.gUserScript->AskValue(state.settings.gScriptEnable, hook, parameter);
}

std::string PlaylistField(const web::RequestContext& r, std::size_t index) {
  if (index >= r.gPlaylistFields.FieldCount()) throw VbError(kErrSubscript, "Subscript out of range");
  return std::string(r.gPlaylistFields.Field(index));
}

}  // namespace kvo::frames
