#pragma once

// Messages of the remote player protocol: what each end sends and how each
// end tells the received payloads apart. Every message's field 0 is the
// player slot in decimal. Shared by the plug-in and kvoMusicServer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvo::remote {

// Splits a payload at every EOT. The empty payload has no field.
std::vector<std::string> SplitFields(std::string_view payload);

// Joins fields with EOT.
std::string JoinFields(const std::vector<std::string>& fields);

// STX, the slot in decimal, EOT, payload, ETX: one frame the plug-in sends
// for a slot (payload = command, ping counter or configuration).
std::string SlotFrame(int slot, std::string_view payload);

// A command payload without the slot: member, EOT, argument ("" for members
// without one, so the payload then ends with EOT).
std::string CommandPayload(std::string_view member, std::string_view argument = {});

// A reply frame: slot and member as they arrived, the result and the log text.
std::string ReplyFrame(std::string_view slot_field, std::string_view member, std::string_view result,
                       std::string_view log_text);

// What names a frame in its answer, from the fields of either: the slot and
// the member (a command and its reply) or the slot and the counter (a ping
// and its echo). Empty for fewer than two fields.
std::string AnswerKey(const std::vector<std::string>& fields);

// How the server tells received payloads apart, by their number of fields.
enum class ServerMessageKind {
  kEcho,           // 2 fields or fewer (a ping, the empty payload): sent back unchanged
  kCommand,        // exactly 3: slot, member, argument
  kConfiguration,  // more than 3
};
ServerMessageKind ClassifyAtServer(std::size_t field_count) noexcept;

// How the plug-in tells received payloads apart, by their number of fields.
// Whether field 0 is numeric is the caller's next test.
enum class ClientMessageKind {
  kEmpty,     // no field or one field: ignored
  kPingEcho,  // exactly 2: slot, counter
  kReply,     // exactly 4: slot, member, result, log text
  kOther,     // 3 or more than 4: ignored
};
ClientMessageKind ClassifyAtClient(std::size_t field_count) noexcept;

// Player types in slot order, and the number of them: the plug-in's
// kPlayerTypeCount (players/player.h, above this folder), which a
// static_assert in runtime/remote/remote_link.cpp ties to this one.
inline constexpr int kPlayerTypeCount = 6;
using PlayerCounts = std::array<int, kPlayerTypeCount>;

// The configuration the plug-in sends ahead of the first command on a
// connection: the paths, one program path per configured slot, the counts.
struct Configuration {
  std::string library_database;          // "gLibraryDatabase"
  std::string playlist_path2;            // "PlaylistPath2": folder of the .m3u playlists
  std::string cover_path;                // "coverPath": web path of the covers
  std::string playlist_path;             // "PlaylistPath": folder of the .pla playlists
  std::string homeseer_computer;         // "gHomeseerComputer": the host folder seen from other computers
  std::vector<std::string> executables;  // "gExe" & n for slots 0 .. n-1
  PlayerCounts player_counts{};          // "gPlayerCountList"
};

// Configuration keys as they travel.
inline constexpr std::string_view kKeyLibraryDatabase = "gLibraryDatabase";
inline constexpr std::string_view kKeyPlaylistPath2 = "PlaylistPath2";
inline constexpr std::string_view kKeyCoverPath = "coverPath";
inline constexpr std::string_view kKeyPlaylistPath = "PlaylistPath";
inline constexpr std::string_view kKeyHomeseerComputer = "gHomeseerComputer";
inline constexpr std::string_view kKeyExecutablePrefix = "gExe";
inline constexpr std::string_view kKeyPlayerCountList = "gPlayerCountList";

// The command that gives a restarted server's slot the playlist it played
// before, argument the playlist file: performed as "LoadPlaylist" only when
// no client gave the slot a playlist (or let it go) since the server
// started. Its result is kRestored or kNotRestored.
inline constexpr std::string_view kRestorePlaylist = "RestorePlaylist";
inline constexpr std::string_view kRestored = "1";
inline constexpr std::string_view kNotRestored = "0";

// Where the slot was in the playlist a restore gives again: its item (from
// 1) and its state ("playing", "paused" or "stopped"). A server given it
// puts the playlist there as it loads it, so that nothing plays that the
// slot was not playing.
struct RestorePlace {
  std::int16_t item = 1;
  std::string status;
  bool operator==(const RestorePlace&) const = default;
};
// The argument of kRestorePlaylist: the playlist file, then the place's
// item and state, each after a TAB (which no playlist name holds).
std::string RestoreArgument(std::string_view playlist, const RestorePlace& place);
// The playlist file and the place of a kRestorePlaylist argument. No place
// for an argument of the file alone (a plug-in that sends none: the server
// loads it as "LoadPlaylist" does), nor for a place that is none (an item
// outside 1 to 32767, another state).
std::pair<std::string, std::optional<RestorePlace>> ReadRestoreArgument(std::string_view argument);

// The six counts joined by "|" in type order ("1|0|2|1|0|0").
std::string PlayerCountList(const PlayerCounts& counts);

// The configuration payload without the slot field: the name and value
// pairs in their fixed order, "gPlayerCountList" last. 12 + 2n fields.
std::string ConfigurationPayload(const Configuration& configuration);

// One key and its value as a configuration message carries them; a last key
// without its value field has no value.
struct ConfigurationPair {
  std::string key;
  std::optional<std::string> value;
};

// The pairs of a configuration message from field 1 on, in message order.
std::vector<ConfigurationPair> ConfigurationPairs(const std::vector<std::string>& fields);

}  // namespace kvo::remote
