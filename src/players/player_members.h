#pragma once

// Calls of `Player` members by name: one sorted table of every member of the
// member set, so the host-script bridge (GetMethod, SetMethod, GetProperty,
// SetProperty), the remote server and the user script reach a player the way
// a late-bound call would. Names compare without regard to letter case.
//
// Argument counts are checked here, once, before any member runs; arguments
// are converted to the member's parameter types with the language's rules
// (the text "40" becomes the Integer 40). Results come back as variants:
// properties with their own type, text members as text, commands empty.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace kvo {

class Player;

// How a member is reached.
enum class MemberCall : std::uint8_t {
  Method,       // called, with its arguments
  PropertyGet,  // read as a property
  PropertyPut,  // assigned as a property, with one argument
};

// Error numbers of a call with the wrong number of arguments.
inline constexpr std::int32_t kErrArgumentNotOptional = 449;
inline constexpr std::int32_t kErrWrongArgumentCount = 450;

// What a member needs of the player's program (the Winamp, the jukebox
// program, the SliMP3 gateway): a member that needs it is refused while the
// program is gone (BasicPlayer::Refused).
enum class ProgramNeed : std::uint8_t {
  kNone,      // answers from what the player keeps, or sets it up
  kNeedsIt,   // a command the program performs
  kStartsIt,  // a load: refused only by a kind that cannot start its program
};

struct MemberEntry {
  std::string_view name;  // the member's own spelling
  MemberCall call;
  std::uint8_t argument_count;
  Variant (*invoke)(Player& player, const std::vector<Variant>& arguments);
  ProgramNeed program = ProgramNeed::kNone;  // needs its program
};

// Every entry, sorted by name (letter case ignored), then by call.
std::span<const MemberEntry> AllMembers() noexcept;

// The entry that a call of `name` as `call` reaches, or null. A method call
// also reaches a property's getter (a call without arguments reads it); a
// property read or assignment reaches only properties.
const MemberEntry* FindMember(std::string_view name, MemberCall call) noexcept;

// What the method `name` needs of the player's program; kNone for a name
// that is no method of the member set.
ProgramNeed ProgramNeedOf(std::string_view name) noexcept;

// Calls the member `name` on the player. Throws VbError kErrNoSuchMember (438)
// when the member set has no such member reachable as `call`, or when the
// player's kind lacks it; kErrArgumentNotOptional (449) or
// kErrWrongArgumentCount (450) for too few or too many arguments;
// kErrTypeMismatch or kErrOverflow when an argument does not convert; and
// whatever the member itself throws.
Variant CallMember(Player& player, std::string_view name, MemberCall call,
                   const std::vector<Variant>& arguments);

// The value that the host bridge's SetProperty assigns: by the property name,
// letter case ignored, "available" to Boolean, "handle" to Long, "index" and
// "stopcount" to Integer, any other name to text. Throws kErrTypeMismatch or
// kErrOverflow when the value does not convert.
Variant ConvertPropertyValue(std::string_view property, const Variant& value);

}  // namespace kvo
