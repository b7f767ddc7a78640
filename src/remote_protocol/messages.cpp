/*
 * Turns slots, commands, replies and configurations into EOT-separated text and reads such text
 * back into fields. SlotFrame and ReplyFrame put STX and ETX around a payload, while SplitFields
 * and the readers work on the payload inside. A receiver splits first and lets the number of
 * fields decide what the message is, so a builder that wrote one EOT more or less would change its
 * kind. The functions share no state and depend on their arguments alone.
 */
#include "remote_protocol/messages.h"

#include <charconv>

#include "common/text.h"
#include "remote_protocol/framing.h"

namespace kvo::remote {

std::vector<std::string> SplitFields(std::string_view payload) {
  if (payload.empty()) return {};
  return Split(payload, std::string_view(&kEOT, 1));
}

std::string JoinFields(const std::vector<std::string>& fields) { return Join(fields, std::string_view(&kEOT, 1)); }

// Fields past the second are left out, so a command and its reply give the same key: for
// StopPlayer on slot 2 both give "2", EOT, "StopPlayer".
std::string AnswerKey(const std::vector<std::string>& fields) {
  return fields.size() >= 2 ? fields[0] + kEOT + fields[1] : std::string();
}

std::string SlotFrame(int slot, std::string_view payload) {
  std::string frame;
  frame += kSTX;
  frame += std::to_string(slot);
  frame += kEOT;
  frame += payload;
  frame += kETX;
  return frame;
}

std::string CommandPayload(std::string_view member, std::string_view argument) {
  std::string payload(member);
  // Written even for an empty argument: with the slot in front that makes the three fields
  // ClassifyAtServer takes for a command, where two would be echoed back.
  payload += kEOT;
  payload += argument;
  return payload;
}

std::string ReplyFrame(std::string_view slot_field, std::string_view member, std::string_view result,
                       std::string_view log_text) {
  std::string frame;
  // The 5 covers the single characters: STX, three EOTs and ETX.
  frame.reserve(slot_field.size() + member.size() + result.size() + log_text.size() + 5);
  frame += kSTX;
  frame += slot_field;
  frame += kEOT;
  frame += member;
  frame += kEOT;
  frame += result;
  frame += kEOT;
  frame += log_text;
  frame += kETX;
  return frame;
}

ServerMessageKind ClassifyAtServer(std::size_t field_count) noexcept {
  if (field_count > 3) return ServerMessageKind::kConfiguration;
  if (field_count == 3) return ServerMessageKind::kCommand;
  return ServerMessageKind::kEcho;
}

ClientMessageKind ClassifyAtClient(std::size_t field_count) noexcept {
  switch (field_count) {
    case 0:
    case 1: return ClientMessageKind::kEmpty;
    case 2: return ClientMessageKind::kPingEcho;
    case 4: return ClientMessageKind::kReply;
    default: return ClientMessageKind::kOther;
  }
}

std::string PlayerCountList(const PlayerCounts& counts) {
  std::string list;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i != 0) list += '|';
    list += std::to_string(counts[i]);
  }
  return list;
}

std::string ConfigurationPayload(const Configuration& configuration) {
  std::vector<std::string> fields;
  const auto pair = [&fields](std::string_view key, std::string_view value) {
    fields.emplace_back(key);
    fields.emplace_back(value);
  };
  pair(kKeyLibraryDatabase, configuration.library_database);
  pair(kKeyPlaylistPath2, configuration.playlist_path2);
  pair(kKeyCoverPath, configuration.cover_path);
  pair(kKeyPlaylistPath, configuration.playlist_path);
  pair(kKeyHomeseerComputer, configuration.homeseer_computer);
  for (std::size_t slot = 0; slot < configuration.executables.size(); ++slot) {
    pair(std::string(kKeyExecutablePrefix) + std::to_string(slot), configuration.executables[slot]);
  }
  pair(kKeyPlayerCountList, PlayerCountList(configuration.player_counts));
  return JoinFields(fields);
}

std::vector<ConfigurationPair> ConfigurationPairs(const std::vector<std::string>& fields) {
  std::vector<ConfigurationPair> pairs;
  // Field 0 is the slot, so the keys sit at odd positions. Five fields give the pairs 1-2 and 3-4;
  // with four, the key at 3 has no value, which is kept apart from an empty one.
  for (std::size_t i = 1; i < fields.size(); i += 2) {
    ConfigurationPair pair{fields[i], std::nullopt};
    if (i + 1 < fields.size()) pair.value = fields[i + 1];
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

namespace {

constexpr char kPlaceSeparator = '\t';

}  // namespace

std::string RestoreArgument(std::string_view playlist, const RestorePlace& place) {
  return std::string(playlist) + kPlaceSeparator + std::to_string(place.item) + kPlaceSeparator + place.status;
}

std::pair<std::string, std::optional<RestorePlace>> ReadRestoreArgument(std::string_view argument) {
  const std::size_t first = argument.find(kPlaceSeparator);
  std::string playlist(argument.substr(0, first));
  if (first == std::string_view::npos) return {std::move(playlist), std::nullopt};
  const std::string_view rest = argument.substr(first + 1);
  const std::size_t second = rest.find(kPlaceSeparator);
  const std::string_view item = rest.substr(0, second);
  const std::string_view status = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
  std::int16_t number = 0;
  // The number must use up the whole item: "12x" stops early, "" holds no digits and "40000" does
  // not fit 16 bits. The place is then dropped, but the playlist is still returned.
  const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), number);
  if (error != std::errc() || end != item.data() + item.size() || number < 1 ||
      (status != "playing" && status != "paused" && status != "stopped")) {
    return {std::move(playlist), std::nullopt};
  }
  return {std::move(playlist), RestorePlace{number, std::string(status)}};
}

}  // namespace kvo::remote
