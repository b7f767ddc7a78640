/*
 * Lets a caller reach a player's methods and properties by player ID and member name. The four
 * entry points differ in their log texts and in the call they build; Bridge traps and logs
 * failures around both steps, the check of the ID in AcceptSlot and the call on the slot's player.
 * A refused ID or a failed call therefore shows only in the host log, and the getters return an
 * empty Variant.
 */
#include "runtime/player_bridge.h"

#include <optional>

#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "players/player.h"
#include "players/player_members.h"
#include "runtime/device_commands.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
namespace {

// The texts of one bridge member's log lines.
struct BridgeTexts {
  const char* trap_name;            // logged when the call fails
  const char* prefix;               // "Get Method: Player ID " ...
  const char* out_of_range_prefix;  // prefix used when a number is out of range
};

constexpr BridgeTexts kGetMethod{" GetMethod", "Get Method: Player ID ", "Get Method: Player ID "};
constexpr BridgeTexts kSetMethod{" SetMethod", "Set Method: Player ID ", "Set Method: Player ID "};
// The two prefixes differ only here: the ID "x" is logged after "Get Property: Player ID ", a
// number out of range after "Get Property:  ID ".
constexpr BridgeTexts kGetProperty{" GetProperty", "Get Property: Player ID ", "Get Property:  ID "};
constexpr BridgeTexts kSetProperty{" SetProperty", "Set Property: Player ID ", "Set Property: Player ID "};

// The accepted slot, or nullopt after logging why the slot is refused.
std::optional<int> AcceptSlot(RuntimeState& state, const Variant& player_id, const BridgeTexts& texts) {
  const std::string given = ToText(player_id);
  const std::string range = " is not in range 0 and " + std::to_string(state.slots.gMaxPlayer);
  if (!IsNumeric(player_id)) {
    hsWriteLog(state, kLogSource, texts.prefix + given + range);
    return std::nullopt;
  }
  int slot = -1;
  try {
    slot = ToInteger(player_id);
  } catch (const std::exception&) {
    // A numeric value that ToInteger cannot convert becomes -1, so it is logged as out of range
    // below and not as a failed call.
    slot = -1;
  }
  // gMaxPlayer is itself a valid slot, while kSlotCount is one past the last. This test must stay
  // ahead of the gPlayerEnabled lookup, which uses the slot as an index.
  if (slot < 0 || slot > state.slots.gMaxPlayer || slot >= kSlotCount) {
    hsWriteLog(state, kLogSource, texts.out_of_range_prefix + given + range);
    return std::nullopt;
  }
  if (!state.slots.gPlayerEnabled[slot]) {
    hsWriteLog(state, kLogSource, texts.prefix + given + " is not enabled on Setup page");
    return std::nullopt;
  }
  return slot;
}

Variant Bridge(RuntimeState& state, const Variant& player_id, const BridgeTexts& texts,
               const std::function<Variant(Player&)>& call) {
  // Stays empty when the slot is refused or the call throws.
  Variant result;
  TrapAndLog(state, texts.trap_name, [&] {
    const auto slot = AcceptSlot(state, player_id, texts);
    if (slot) result = call(state.slots.At(*slot));
  });
  return result;
}

}  // namespace

Variant BridgeGetMethod(RuntimeState& state, const Variant& player_id, const Variant& member) {
  return Bridge(state, player_id, kGetMethod,
                [&](Player& player) { return CallMember(player, ToText(member), MemberCall::Method, {}); });
}

void BridgeSetMethod(RuntimeState& state, const Variant& player_id, const Variant& member, const Variant* value) {
  Bridge(state, player_id, kSetMethod, [&](Player& player) {
    std::vector<Variant> arguments;
    // A null value means a call without arguments, which is not the same as one empty argument; a
    // given value is passed on as text.
    if (value != nullptr) arguments.emplace_back(ToText(*value));
    // A playlist is looked for as a device's is: a missing one changes
    // nothing, and the player is handed the file found.
    if (arguments.size() == 1 && ToLowerAscii(ToText(member)) == "loadplaylist") {
      const std::optional<PlaylistFound> found = PlaylistToLoad(state, player.index(), ToText(arguments[0]));
      // The name is compared in lower case, so "LoadPlaylist" comes here too. Without a value the
      // member goes through CallMember like the others.
      if (found) player.LoadFoundPlaylist(*found);
      return Variant();
    }
    CallMember(player, ToText(member), MemberCall::Method, arguments);
    return Variant();
  });
}

Variant BridgeGetProperty(RuntimeState& state, const Variant& player_id, const Variant& member) {
  return Bridge(state, player_id, kGetProperty,
                [&](Player& player) { return CallMember(player, ToText(member), MemberCall::PropertyGet, {}); });
}

void BridgeSetProperty(RuntimeState& state, const Variant& player_id, const Variant& member, const Variant& value) {
  Bridge(state, player_id, kSetProperty, [&](Player& player) {
    const std::string name = ToText(member);
    // The conversion depends on the property's name, and as it runs inside the trapped call, a
    // value it rejects by throwing is logged and the property is left unset.
    CallMember(player, name, MemberCall::PropertyPut, {ConvertPropertyValue(name, value)});
    return Variant();
  });
}

}  // namespace kvo::runtime
