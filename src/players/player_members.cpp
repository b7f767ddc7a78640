/*
 * Reaches player members by name through a compile-time table sorted by name and kind of call.
 * CallMember looks the name up with a binary search, checks the argument count against the entry
 * and then calls the entry's function pointer. That pointer is an instance of Invoke, which
 * converts the variants to the member's parameter type and its result back to a variant. The
 * lookup depends on the table's order, so a static assertion checks that order with the same
 * comparison the search uses. The table is constant and nothing here keeps state between calls.
 */
#include "players/player_members.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>

#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "players/player.h"

namespace kvo {
namespace {

using Arguments = std::vector<Variant>;

// Orders names as the table is sorted: by their lower-case letters.
constexpr int CompareNoCase(std::string_view a, std::string_view b) noexcept {
  // Only the common length is compared letter by letter; the lengths decide afterwards, so neither
  // name is read past its end.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Folding to lower case also decides where letters sort: "index" follows "ID" because 'n'
    // comes after 'd', whatever the case of the first letter.
    const char x = LowerAscii(a[i]);
    const char y = LowerAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal beginnings the shorter name comes first: "SetSpeaker" before "SetSpeaker1", "Name"
  // before a longer name that starts with it.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <class T, class U>
inline constexpr bool kIs = std::is_same_v<T, U>;

// Calls one member through its pointer, converting the arguments to the
// member's parameter type and its result to a variant. The table has checked
// the argument count.
template <auto kMember>
Variant Invoke(Player& player, [[maybe_unused]] const Arguments& arguments) {
  using M = decltype(kMember);
  // M is the exact pointer type, so return type, parameters and const all take part in the match,
  // and just the matching branch is compiled for each member. The branches index the arguments
  // without a bounds check, so calling an entry's function directly requires at least
  // argument_count values. A member with a new signature needs a new branch here.
  if constexpr (kIs<M, void (Player::*)()>) {
    (player.*kMember)();
    return {};
  } else if constexpr (kIs<M, void (Player::*)(const std::string&)> || kIs<M, void (Player::*)(std::string)>) {
    (player.*kMember)(ToText(arguments[0]));
    return {};
  } else if constexpr (kIs<M, Variant (Player::*)(const std::string&)>) {
    return (player.*kMember)(ToText(arguments[0]));
  } else if constexpr (kIs<M, void (Player::*)(std::int16_t)>) {
    (player.*kMember)(ToInteger(arguments[0]));
    return {};
  } else if constexpr (kIs<M, Variant (Player::*)()>) {
    return (player.*kMember)();
  } else if constexpr (kIs<M, PlaylistStatus (Player::*)()>) {
    // The one place a playlist record becomes one text: a call by name.
    return (player.*kMember)().ToVariant();
  } else if constexpr (kIs<M, std::string (Player::*)()> || kIs<M, std::string (Player::*)() const> ||
                       kIs<M, bool (Player::*)() const> || kIs<M, std::int32_t (Player::*)() const> ||
                       kIs<M, std::int16_t (Player::*)() const>) {
    // These getters differ in type but share one branch, because the variant is built from
    // whatever the member returns and so keeps a Boolean, Long, Integer or text apart.
    return Variant((player.*kMember)());
  } else if constexpr (kIs<M, void (Player::*)(const std::string&, const std::string&, const std::string&)>) {
    (player.*kMember)(ToText(arguments[0]), ToText(arguments[1]), ToText(arguments[2]));
    return {};
  } else if constexpr (kIs<M, void (Player::*)(bool)>) {
    (player.*kMember)(ToBoolean(arguments[0]));
    return {};
  } else if constexpr (kIs<M, void (Player::*)(std::int32_t)>) {
    (player.*kMember)(ToLong(arguments[0]));
    return {};
  } else {
    // Never true; naming M defers the check to a call of a signature not above.
    static_assert(sizeof(M) == 0, "member signature without a conversion");
  }
}

constexpr MemberCall kMethod = MemberCall::Method;
constexpr MemberCall kGet = MemberCall::PropertyGet;
constexpr MemberCall kPut = MemberCall::PropertyPut;
// Entries that leave out the fifth field get kNone from the default in MemberEntry, so a new
// command that needs its program must name one of these two explicitly.
constexpr ProgramNeed kNeeds = ProgramNeed::kNeedsIt;
constexpr ProgramNeed kStarts = ProgramNeed::kStartsIt;

// Sorted by name, letter case ignored; a property's get entry before its put.
constexpr std::array kMembers{
    MemberEntry{"AlternateChanger", kMethod, 0, &Invoke<&Player::AlternateChanger>, kNeeds},
    MemberEntry{"Available", kGet, 0, &Invoke<&Player::Available>},
    MemberEntry{"Available", kPut, 1, &Invoke<&Player::SetAvailable>},
    MemberEntry{"AwakenPlayer", kMethod, 0, &Invoke<&Player::AwakenPlayer>, kNeeds},
    MemberEntry{"ClearPlaylist", kMethod, 0, &Invoke<&Player::ClearPlaylist>, kNeeds},
    MemberEntry{"CondenseAlbum", kMethod, 0, &Invoke<&Player::CondenseAlbum>, kNeeds},
    MemberEntry{"Custom1", kMethod, 0, &Invoke<&Player::Custom1>},
    MemberEntry{"Custom2", kMethod, 0, &Invoke<&Player::Custom2>},
    MemberEntry{"ExecutableFile", kGet, 0, &Invoke<&Player::ExecutableFile>},
    MemberEntry{"ExecutableFile", kPut, 1, &Invoke<&Player::SetExecutableFile>},
    MemberEntry{"ExplodeAlbum", kMethod, 0, &Invoke<&Player::ExplodeAlbum>, kNeeds},
    MemberEntry{"GetCurrentStatus", kMethod, 0, &Invoke<&Player::GetCurrentStatus>},
    MemberEntry{"GetCurrentVolume", kMethod, 0, &Invoke<&Player::GetCurrentVolume>},
    MemberEntry{"GetPlayerInfo", kMethod, 0, &Invoke<&Player::GetPlayerInfo>},
    MemberEntry{"GetPlayerStatus", kMethod, 0, &Invoke<&Player::GetPlayerStatus>},
    MemberEntry{"GetPlaylistStatus", kMethod, 0, &Invoke<&Player::GetPlaylistStatus>},
    MemberEntry{"Handle", kGet, 0, &Invoke<&Player::Handle>},
    MemberEntry{"Handle", kPut, 1, &Invoke<&Player::SetHandle>},
    MemberEntry{"Icon", kGet, 0, &Invoke<&Player::Icon>},
    MemberEntry{"Icon", kPut, 1, &Invoke<&Player::SetIcon>},
    MemberEntry{"ID", kGet, 0, &Invoke<&Player::ID>},
    MemberEntry{"index", kGet, 0, &Invoke<&Player::index>},
    MemberEntry{"index", kPut, 1, &Invoke<&Player::SetIndex>},
    MemberEntry{"Init", kMethod, 0, &Invoke<&Player::Init>},
    MemberEntry{"LoadPlayer", kMethod, 0, &Invoke<&Player::LoadPlayer>},
    MemberEntry{"LoadPlaylist", kMethod, 1, &Invoke<&Player::LoadPlaylist>, kStarts},
    MemberEntry{"LoopPlaylist", kMethod, 0, &Invoke<&Player::LoopPlaylist>, kNeeds},
    MemberEntry{"Name", kGet, 0, &Invoke<&Player::Name>},
    MemberEntry{"Name", kPut, 1, &Invoke<&Player::SetName>},
    MemberEntry{"NextTrack", kMethod, 0, &Invoke<&Player::NextTrack>, kNeeds},
    MemberEntry{"OptimizeChanger", kMethod, 0, &Invoke<&Player::OptimizeChanger>, kNeeds},
    MemberEntry{"PausePlayer", kMethod, 0, &Invoke<&Player::PausePlayer>, kNeeds},
    MemberEntry{"PlayerMode", kMethod, 0, &Invoke<&Player::PlayerMode>, kNeeds},
    MemberEntry{"PlayerMuteToggle", kMethod, 0, &Invoke<&Player::PlayerMuteToggle>, kNeeds},
    MemberEntry{"PlaylistAddBottom", kMethod, 1, &Invoke<&Player::PlaylistAddBottom>, kNeeds},
    MemberEntry{"PlaylistAddNext", kMethod, 1, &Invoke<&Player::PlaylistAddNext>, kNeeds},
    MemberEntry{"PlaylistAddTop", kMethod, 1, &Invoke<&Player::PlaylistAddTop>, kNeeds},
    MemberEntry{"PlaylistIndex", kGet, 0, &Invoke<&Player::PlaylistIndex>},
    MemberEntry{"PlaylistType", kGet, 0, &Invoke<&Player::PlaylistType>},
    MemberEntry{"PlaylistType", kPut, 1, &Invoke<&Player::SetPlaylistType>},
    MemberEntry{"PlayPlayer", kMethod, 0, &Invoke<&Player::PlayPlayer>, kNeeds},
    MemberEntry{"PlayPlaylist", kMethod, 0, &Invoke<&Player::PlayPlaylist>, kNeeds},
    MemberEntry{"PlayPlaylistItem", kMethod, 1, &Invoke<&Player::PlayPlaylistItem>, kNeeds},
    MemberEntry{"PreviewPlaylist", kMethod, 0, &Invoke<&Player::PreviewPlaylist>, kNeeds},
    MemberEntry{"PrevTrack", kMethod, 0, &Invoke<&Player::PrevTrack>, kNeeds},
    MemberEntry{"QueryCurrentInfo", kMethod, 1, &Invoke<&Player::QueryCurrentInfo>},
    MemberEntry{"QueryNextTrack", kMethod, 1, &Invoke<&Player::QueryNextTrack>},
    MemberEntry{"SavePlaylist", kMethod, 1, &Invoke<&Player::SavePlaylist>, kNeeds},
    MemberEntry{"Search", kMethod, 1, &Invoke<&Player::Search>, kNeeds},
    MemberEntry{"SendXap", kMethod, 3, &Invoke<&Player::SendXap>},
    MemberEntry{"SetCurrentStatus", kMethod, 1, &Invoke<&Player::SetCurrentStatus>},
    MemberEntry{"SetCurrentVolume", kMethod, 1, &Invoke<&Player::SetCurrentVolume>},
    MemberEntry{"SetPlayerInfo", kMethod, 1, &Invoke<&Player::SetPlayerInfo>},
    MemberEntry{"SetPlayerStatus", kMethod, 1, &Invoke<&Player::SetPlayerStatus>},
    MemberEntry{"SetPlaylistStatus", kMethod, 1, &Invoke<&Player::SetPlaylistStatus>},
    MemberEntry{"SetSpeaker", kMethod, 0, &Invoke<&Player::SetSpeaker>},
    MemberEntry{"SetSpeaker1", kMethod, 0, &Invoke<&Player::SetSpeaker1>},
    MemberEntry{"SetSpeaker2", kMethod, 0, &Invoke<&Player::SetSpeaker2>},
    MemberEntry{"SetVolume", kMethod, 1, &Invoke<&Player::SetVolume>, kNeeds},
    MemberEntry{"ShufflePlaylist", kMethod, 0, &Invoke<&Player::ShufflePlaylist>, kNeeds},
    MemberEntry{"SleepPlayer", kMethod, 0, &Invoke<&Player::SleepPlayer>, kNeeds},
    MemberEntry{"SlimClient", kMethod, 0, &Invoke<&Player::SlimClient>},
    MemberEntry{"StopCount", kGet, 0, &Invoke<&Player::StopCount>},
    MemberEntry{"StopCount", kPut, 1, &Invoke<&Player::SetStopCount>},
    MemberEntry{"StopPlayer", kMethod, 0, &Invoke<&Player::StopPlayer>, kNeeds},
    MemberEntry{"UnloadPlayer", kMethod, 0, &Invoke<&Player::UnloadPlayer>},
    MemberEntry{"VolumeDown", kMethod, 0, &Invoke<&Player::VolumeDown>, kNeeds},
    MemberEntry{"VolumeUp", kMethod, 0, &Invoke<&Player::VolumeUp>, kNeeds},
};

// Orders two entries by name, and by the numeric value of their call when the names are equal.
// Method, PropertyGet and PropertyPut are 0, 1 and 2, which puts the "Available" getter before its
// setter. Reordering that enum would change the order the table must have.
constexpr bool EntryBefore(const MemberEntry& a, const MemberEntry& b) noexcept {
  const int by_name = CompareNoCase(a.name, b.name);
  return by_name != 0 ? by_name < 0 : a.call < b.call;
}

// Compares each entry with its predecessor. Since an entry is not before itself, two entries with
// the same name and the same call fail too, so a passing table also has no duplicates.
constexpr bool IsStrictlySorted() noexcept {
  for (std::size_t i = 1; i < kMembers.size(); ++i) {
    if (!EntryBefore(kMembers[i - 1], kMembers[i])) return false;
  }
  return true;
}
// Checked at compile time because a misplaced entry would otherwise make the binary search miss
// names silently.
static_assert(IsStrictlySorted(), "the member table must stay sorted by name, then call");

// Finds the entry with this name and exactly this call, or null. Only the first two fields of the
// key take part in the comparison; the rest are fillers.
const MemberEntry* FindExact(std::string_view name, MemberCall call) noexcept {
  const MemberEntry key{name, call, 0, nullptr, ProgramNeed::kNone};
  // Gives the first entry that does not sort before the key, which need not be a match. Searching
  // "Name" as a Method lands on the "Name" getter, as 0 sorts before 1; the call then differs and
  // the answer is null.
  const auto found = std::lower_bound(kMembers.begin(), kMembers.end(), key, EntryBefore);
  // The end test must come first, since a name sorting after "VolumeUp" leaves nothing to
  // dereference.
  if (found == kMembers.end() || CompareNoCase(found->name, name) != 0 || found->call != call) return nullptr;
  return &*found;
}

}  // namespace

// The span views the static table, so it and the entry pointers handed out below stay valid for
// the whole run.
std::span<const MemberEntry> AllMembers() noexcept { return kMembers; }

// An exact match wins; the getter is tried only for a method call that found none. "Name" called
// as a method therefore reaches the getter, while reading "PlayPlayer" as a property gives null.
const MemberEntry* FindMember(std::string_view name, MemberCall call) noexcept {
  if (const MemberEntry* entry = FindExact(name, call)) return entry;
  if (call == MemberCall::Method) return FindExact(name, MemberCall::PropertyGet);
  return nullptr;
}

// Searches for methods alone, without the getter fallback of FindMember: "volumeup" gives
// kNeedsIt, "LoadPlaylist" kStartsIt, and the property "Handle" kNone.
ProgramNeed ProgramNeedOf(std::string_view name) noexcept {
  const MemberEntry* entry = FindExact(name, MemberCall::Method);
  return entry != nullptr ? entry->program : ProgramNeed::kNone;
}

// Resolves the name first and counts the arguments second, so an unknown name is reported as such
// whatever was passed. Conversion happens last, inside the entry's function, before the member
// itself is entered.
Variant CallMember(Player& player, std::string_view name, MemberCall call, const std::vector<Variant>& arguments) {
  const MemberEntry* entry = FindMember(name, call);
  // Has to leave by an exception, because the entry is dereferenced right below.
  if (entry == nullptr) ThrowNoSuchMember(name);
  // "Search" without arguments ends here. The error carries the table's spelling of the name, not
  // the caller's.
  if (arguments.size() < entry->argument_count) {
    throw VbError(kErrArgumentNotOptional, "Argument not optional", std::string(entry->name));
  }
  // Extra arguments are refused rather than ignored. "Name" called as a method with one argument
  // ends here: it resolves to the getter, whose count is 0.
  if (arguments.size() > entry->argument_count) {
    throw VbError(kErrWrongArgumentCount, "Wrong number of arguments or invalid property assignment",
                  std::string(entry->name));
  }
  return entry->invoke(player, arguments);
}

// Picks the target type from the name alone and never consults the table, so an unknown property
// is not refused here but turned to text. Whole names are compared: "STOPCOUNT" with the text "3"
// gives the Integer 3, while "PlaylistIndex" is not taken for "index". A setter reached through
// CallMember converts the value once more to its own parameter type.
Variant ConvertPropertyValue(std::string_view property, const Variant& value) {
  if (EqualsNoCase(property, "available")) return Variant(ToBoolean(value));
  if (EqualsNoCase(property, "handle")) return Variant(ToLong(value));
  if (EqualsNoCase(property, "index") || EqualsNoCase(property, "stopcount")) return Variant(ToInteger(value));
  return Variant(ToText(value));
}

}  // namespace kvo
