#include "server/message_processor.h"

#include <algorithm>
#include <exception>

#include "common/path_text.h"
#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "players/basic_player.h"
#include "players/player_members.h"
#include "players/status_records.h"
#include "remote_protocol/remote_protocol.h"

namespace kvo::server {
namespace {

using remote::Performed;

// The record a connection was answered of the member's status, per slot; none: answered in full.
using AnsweredRecord = std::array<std::optional<std::string>, kSlotCount> AnsweredRecords::*;

AnsweredRecord AnsweredOf(const remote::Member& member) noexcept {
  switch (member.same) {
    case remote::SameRecord::kNone: break;
    case remote::SameRecord::kPlaylist: return &AnsweredRecords::playlist;
    case remote::SameRecord::kCurrent: return &AnsweredRecords::current;
  }
  return nullptr;
}

// "same" for a record equal to the slot's last answer of that record on the
// connection (`answered`).
std::string Unchanged(AnsweredRecords& answered, int slot, const remote::Member& member, std::string result) {
  const AnsweredRecord record = AnsweredOf(member);
  if (record == nullptr || result == kSameRecord) return result;
  std::optional<std::string>& last = (answered.*record)[slot];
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
  const remote::Member* entry = remote::FindMember(member);
  if (entry != nullptr && entry->performed == Performed::kServerExit) {
    // Let go first: the shutdown releases this player with the others, while
    // its log is open.
    player.reset();
    server_exit_();  // the program ends without a reply
    return;
  }
  Trapped([&] {
    if (entry != nullptr) result = Unchanged(channel.Answered(), *slot, *entry, Dispatch(*player, *slot, *entry, argument));
  });
  state_.log.Log({"Sending: ", slot_field, "|", member, "|", result, " to ", channel.RemoteAddress()});
  channel.Send(remote::ReplyFrame(slot_field, member, result, state_.pending.Text()));
  state_.pending.Take();
}

std::string MessageProcessor::Dispatch(Player& player, int slot, const remote::Member& member, std::string_view argument) {
  if (member.performed == Performed::kRestore) {
    if (given_since_start_[slot]) return std::string(remote::kNotRestored);
    given_since_start_[slot] = true;
    // Put where the slot was as it loads, so that nothing plays that did not.
    const auto [playlist, place] = remote::ReadRestoreArgument(argument);
    if (BasicPlayer* kind = player.Kind(); kind != nullptr && place) {
      // In its turn at the slot's door, as the load it is.
      kind->Enter(remote::MemberNamed("LoadPlaylist"),
                  [kind, name = playlist, at = *place] { kind->LoadPlaylistAt({name, nullptr, {}}, at.item, at.status); });
    } else {
      CallMember(player, "LoadPlaylist", MemberCall::Method, {Variant(playlist)});
    }
    return std::string(remote::kRestored);
  }
  if (member.ReplacesPlaylist()) given_since_start_[slot] = true;
  std::vector<Variant> arguments;
  if (member.argument) arguments.emplace_back(std::string(argument));
  switch (member.performed) {
    case Performed::kStatus: return ToText(CallMember(player, member.name, MemberCall::Method, arguments));
    case Performed::kLoad:
      CallMember(player, member.name, MemberCall::Method, arguments);
      return std::to_string(player.Handle());
    case Performed::kCommand: CallMember(player, member.name, MemberCall::Method, arguments); return {};
    case Performed::kPlayerExit:
      Trapped([&] { player.UnloadPlayer(); });
      state_.slots.gPlayerEnabled[slot] = false;
      state_.slots.Empty(slot);
      last_rebuild_.reset();  // the next configuration gives the slot its player back
      return {};
    case Performed::kServerExit:
    case Performed::kRestore: break;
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
        // Where the jukebox's playlists are, for its loads to look: the
        // jukebox's own folder where the house names none.
        state_.player_host.settings.PlaylistPath = value.empty() ? state_.jukebox.host.OwnFolders().playlists : value;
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
