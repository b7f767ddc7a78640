#include "server/message_processor.h"

#include <algorithm>
#include <exception>

#include "common/path_text.h"
#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "players/player_members.h"
#include "players/status_records.h"
#include "remote_protocol/remote_protocol.h"

namespace kvo::server {
namespace {

// How the server performs a command's member.
enum class Perform {
  kStatus,        // call, the value as text is the result
  kLoadPlaylist,  // call with the argument, the result is Handle
  kArgument,      // call with the argument, empty result
  kPlain,         // call without argument, empty result
  kPlayerExit,    // unload, disable and empty the slot
  kServerExit,    // the program's shutdown, no reply
  kRestore,       // as kLoadPlaylist while no client gave the slot a playlist since the start
};

// Whether a command gives the slot another playlist or lets its playlist go
// (a restore of what it played before the start is refused after it).
enum class Gives : bool {
  kNothing,
  kPlaylist
};

// The records a connection was answered, per slot (AnsweredRecords).
using AnsweredRecord = std::array<std::optional<std::string>, kSlotCount> AnsweredRecords::*;

struct CommandEntry {
  std::string_view name;
  Perform perform;
  Gives gives = Gives::kNothing;
  // The record whose answer, unchanged since the connection last had it, is
  // "same" there; none: answered in full.
  AnsweredRecord answered = nullptr;
};

// Sorted by name; names match exactly (letter case counts).
constexpr CommandEntry kCommands[] = {
    {"ClearPlaylist", Perform::kPlain, Gives::kPlaylist},
    {"GetCurrentStatus", Perform::kStatus, Gives::kNothing, &AnsweredRecords::current},
    {"GetCurrentVolume", Perform::kStatus},
    {"GetPlayerInfo", Perform::kStatus},
    {"GetPlayerStatus", Perform::kStatus},
    {"GetPlaylistStatus", Perform::kStatus, Gives::kNothing, &AnsweredRecords::playlist},
    {"LoadPlayer", Perform::kPlain},
    {"LoadPlaylist", Perform::kLoadPlaylist, Gives::kPlaylist},
    {"LoopPlaylist", Perform::kPlain},
    {"NextTrack", Perform::kPlain},
    {"PausePlayer", Perform::kPlain},
    {"PlayPlayer", Perform::kPlain},
    {"PlayPlaylist", Perform::kPlain},
    {"PlayPlaylistItem", Perform::kArgument},
    {"PlayerExit", Perform::kPlayerExit, Gives::kPlaylist},
    {"PlaylistAddBottom", Perform::kArgument, Gives::kPlaylist},
    {"PlaylistAddNext", Perform::kArgument, Gives::kPlaylist},
    {"PlaylistAddTop", Perform::kArgument, Gives::kPlaylist},
    {"PrevTrack", Perform::kPlain},
    {"RestorePlaylist", Perform::kRestore},
    {"SavePlaylist", Perform::kArgument},
    {"Search", Perform::kArgument, Gives::kPlaylist},
    {"ServerExit", Perform::kServerExit},
    {"ShufflePlaylist", Perform::kPlain},
    {"StopPlayer", Perform::kPlain},
    {"UnloadPlayer", Perform::kPlain, Gives::kPlaylist},
    {"VolumeDown", Perform::kPlain},
    {"VolumeUp", Perform::kPlain},
};

static_assert(std::is_sorted(std::begin(kCommands), std::end(kCommands),
                             [](const CommandEntry& a, const CommandEntry& b) { return a.name < b.name; }));

const CommandEntry* FindCommand(std::string_view name) noexcept {
  const auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), name,
                                   [](const CommandEntry& entry, std::string_view key) { return entry.name < key; });
  return it != std::end(kCommands) && it->name == name ? it : nullptr;
}

// "same" for a record equal to the slot's last answer of that record on the
// connection (`answered`).
std::string Unchanged(AnsweredRecords& answered, int slot, const CommandEntry& entry, std::string result) {
  if (entry.answered == nullptr || result == kSameRecord) return result;
  std::optional<std::string>& last = (answered.*entry.answered)[slot];
  if (last == result) return std::string(kSameRecord);
  last = result;
  return result;
}

// Field 0 as a slot number: nothing when it is not numeric; throws when it
// does not convert to a 16-bit whole number.
std::optional<int> SlotField(std::string_view field) {
  // One or two digits, as the plug-in writes a slot, need no conversion.
  if (!field.empty() && field.size() <= 2 && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return field.size() == 1 ? field[0] - '0' : (field[0] - '0') * 10 + (field[1] - '0');
  }
  const std::string text(field);
  if (!IsNumeric(text)) return std::nullopt;
  return ToInteger(Variant(text));
}

}  // namespace

void MessageProcessor::ProcessPacket(ReplyChannel& channel, std::string_view payload) noexcept {
  Trapped([&] {
    // The fields are counted first: an echo (the pings) needs them not.
    const std::size_t field_count =
        payload.empty() ? 0 : static_cast<std::size_t>(std::count(payload.begin(), payload.end(), remote::kEOT)) + 1;
    switch (remote::ClassifyAtServer(field_count)) {
      case remote::ServerMessageKind::kEcho: Echo(channel, payload); break;
      case remote::ServerMessageKind::kCommand: {
        const std::size_t first = payload.find(remote::kEOT);
        const std::size_t second = payload.find(remote::kEOT, first + 1);
        Command(channel, payload.substr(0, first), payload.substr(first + 1, second - first - 1),
                payload.substr(second + 1));
        break;
      }
      case remote::ServerMessageKind::kConfiguration: Configuration(channel, remote::SplitFields(payload)); break;
    }
  });
}

void MessageProcessor::Echo(ReplyChannel& channel, std::string_view payload) {
  channel.Send(remote::Frame(payload));
  state_.log.Log({"Sending: ", payload});
}

void MessageProcessor::Command(ReplyChannel& channel, std::string_view slot_field, std::string_view member,
                               std::string_view argument) {
  std::optional<int> slot;
  const bool named = Trapped([&] {
    slot = SlotField(slot_field);
    if (slot) SlotTable::CheckSlot(*slot);
  });
  if (!named) return;  // no player can be named: dropped
  if (!slot) return;   // not a number: dropped silently
  std::shared_ptr<Player> player = state_.slots.Hold(*slot);
  if (player == nullptr || player->ExecutableFile().empty()) return;  // not hosted here

  std::string result;
  const CommandEntry* entry = FindCommand(member);
  if (entry != nullptr && entry->perform == Perform::kServerExit) {
    // Let go first: the shutdown releases this player with the others, while
    // its log is open.
    player.reset();
    server_exit_();  // the program ends without a reply
    return;
  }
  Trapped([&] {
    if (entry != nullptr) result = Unchanged(channel.Answered(), *slot, *entry, Dispatch(*player, *slot, member, argument));
  });
  state_.log.Log({"Sending: ", slot_field, "|", member, "|", result, " to ", channel.RemoteAddress()});
  channel.Send(remote::ReplyFrame(slot_field, member, result, state_.pending.Text()));
  state_.pending.Take();
}

std::string MessageProcessor::Dispatch(Player& player, int slot, std::string_view member, std::string_view argument) {
  const CommandEntry& entry = *FindCommand(member);
  const Perform perform = entry.perform;
  if (perform == Perform::kRestore) {
    if (given_since_start_[slot]) return std::string(remote::kNotRestored);
    given_since_start_[slot] = true;
    CallMember(player, "LoadPlaylist", MemberCall::Method, {Variant(std::string(argument))});
    return std::string(remote::kRestored);
  }
  if (entry.gives == Gives::kPlaylist) given_since_start_[slot] = true;
  switch (perform) {
    case Perform::kStatus: return ToText(CallMember(player, member, MemberCall::Method, {}));
    case Perform::kLoadPlaylist:
      CallMember(player, member, MemberCall::Method, {Variant(std::string(argument))});
      return std::to_string(player.Handle());
    case Perform::kArgument: CallMember(player, member, MemberCall::Method, {Variant(std::string(argument))}); return {};
    case Perform::kPlain: CallMember(player, member, MemberCall::Method, {}); return {};
    case Perform::kPlayerExit:
      Trapped([&] { player.UnloadPlayer(); });
      state_.slots.gPlayerEnabled[slot] = false;
      state_.slots.Empty(slot);
      last_rebuild_.reset();  // the next configuration gives the slot its player back
      return {};
    case Perform::kServerExit:
    case Perform::kRestore: break;
  }
  return {};
}

void MessageProcessor::Configuration(ReplyChannel& channel, const std::vector<std::string>& fields) {
  // A plain number and flag rather than an optional the lambdas share: GCC's
  // flow analysis at -O1 (the sanitizer builds) takes the optional's flag for
  // one that may be read unset.
  int slot = 0;
  bool has_slot = false;
  bool ignored = false;
  Trapped([&] {
    const std::optional<int> field = SlotField(fields[0]);
    ignored = !field;
    has_slot = field.has_value();
    if (field) slot = *field;
  });
  if (ignored) return;  // not a number: the whole message is ignored
  // Every configuration starts its connection's records afresh: a plug-in
  // that gives it again gets them whole.
  channel.Answered() = AnsweredRecords();
  for (const remote::ConfigurationPair& pair : remote::ConfigurationPairs(fields)) {
    Trapped([&] {
      if (!pair.value) throw VbError(kErrSubscript, "Subscript out of range");  // a last key without its value
      const std::string& value = *pair.value;
      ServerSettings& settings = state_.settings;
      if (pair.key.starts_with(remote::kKeyExecutablePrefix)) {
        Executable(pair.key, value);
      } else if (pair.key == remote::kKeyLibraryDatabase) {
        settings.gLibraryDatabase = value;
      } else if (pair.key == remote::kKeyHomeseerComputer) {
        settings.gHomeseerComputer = value;
      } else if (pair.key == remote::kKeyPlaylistPath2) {
        settings.PlaylistPath2 = value;
      } else if (pair.key == remote::kKeyPlaylistPath) {
        // Where the jukebox's playlists are, for its loads to look.
        state_.player_host.settings.PlaylistPath = value;
      } else if (pair.key == remote::kKeyCoverPath) {
        settings.coverPath = value;
      } else if (pair.key == remote::kKeyPlayerCountList) {
        // The players read the paths the configuration gave, the playlist
        // folder as this computer opens it (the house names it by this
        // computer's name where only this computer sees it).
        PlayerSettings& players = state_.player_host.settings;
        players.gLibraryDatabase = settings.gLibraryDatabase;
        players.PlaylistPath2 = LocalFormOfPath(settings.PlaylistPath2, state_.gThisComputer);
        players.coverPath = settings.coverPath;
        PlayerCountList(value);
      }
    });
  }
  Trapped([&] {
    if (!has_slot) return;
    SlotTable::CheckSlot(slot);
    if (state_.slots.Find(slot) == nullptr) state_.slots.Put(slot, PlayerType::Winamp);
  });
}

void MessageProcessor::Executable(std::string_view key, const std::string& value) {
  const std::string number(key.substr(remote::kKeyExecutablePrefix.size()));
  const int n = ToInteger(Variant(number));

  // The path's parts between separators; the third is the computer of a
  // network path ("//NAME/...").
  std::vector<std::string> parts;
  std::string part;
  for (char c : value) {
    if (IsPathSeparator(c)) {
      parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(std::move(part));

  const std::optional<std::string> computer = NetworkPathComputer(value);
  const bool here = computer && ComputerNameKey(*computer) == state_.gThisComputer;
  const std::string kept = here ? value : std::string();
  // A slot the table lacks is reported after the line below is logged.
  const bool stored = SlotTable::IsSlot(n);
  if (stored) state_.slots.gExe[n] = kept;

  std::string line = "Executable received for " + value + ", This Computer is " + state_.gThisComputer;
  if (parts.size() >= 3) line += ", Requested Computer is " + ComputerNameKey(parts[2]);
  line += ", Exe is " + kept + ", Index is " + std::to_string(n);
  state_.log.Log(line);
  if (!stored) SlotTable::CheckSlot(n);
}

void MessageProcessor::PlayerCountList(const std::string& value) {
  const ServerSettings& settings = state_.settings;
  Rebuild inputs{state_.slots.gExe, settings.gLibraryDatabase, settings.PlaylistPath2, settings.coverPath, value};
  if (last_rebuild_ && *last_rebuild_ == inputs) return;  // the same configuration: players keep running
  state_.players.DefinePlayers(value);
  last_rebuild_ = std::move(inputs);
}

}  // namespace kvo::server
