#pragma once

// `ProcessPacket`: handles one payload cut from a connection's byte stream.
// Two fields or fewer are echoed; three are a player command, answered with
// one reply when the slot is hosted here; more are a configuration, never
// answered. Beside the members of the protocol, "RestorePlaylist" (see
// remote_protocol/messages.h) loads a playlist only into a slot no client
// gave one since the start. Host thread only; a player member may let pending events run, so
// another connection's payloads can be handled inside a call.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote_protocol/members.h"
#include "server/player_table.h"
#include "server/server_state.h"

namespace kvo::server {

// The playlist and current-track records last answered on one connection,
// per slot: an unchanged record is answered "same" on the connection that
// has it, in full on every other.
struct AnsweredRecords {
  std::array<std::optional<std::string>, kSlotCount> playlist;
  std::array<std::optional<std::string>, kSlotCount> current;
};

// Where a payload came from and where its answer goes: one connection.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  // Queues bytes for sending. Never throws.
  virtual void Send(std::string bytes) noexcept = 0;
  // The peer's address as dotted text.
  virtual const std::string& RemoteAddress() const noexcept = 0;
  // What this connection was answered.
  AnsweredRecords& Answered() noexcept { return answered_; }

 private:
  AnsweredRecords answered_;
};

class MessageProcessor {
 public:
  // `server_exit` runs the program's shutdown ("ServerExit").
  MessageProcessor(ServerState& state, std::function<void()> server_exit)
      : state_(state), server_exit_(std::move(server_exit)) {}

  // Never throws: failures become "; ProcessPacket " notes in the pending
  // reply text.
  void ProcessPacket(ReplyChannel& channel, std::string_view payload) noexcept;

 private:
  // The inputs of the last table rebuild, what the players are built from:
  // a configuration that matches them while the table is intact keeps the
  // hosted players running. (The host folder is not among them: each house
  // on one server gives its own, which the jukebox link reads as it is.)
  struct Rebuild {
    std::array<std::string, kSlotCount> executables;
    std::string library_database;
    std::string playlist_path2;
    std::string cover_path;
    std::string count_list;
    friend bool operator==(const Rebuild&, const Rebuild&) = default;
  };

  void Echo(ReplyChannel& channel, std::string_view payload);
  void Command(ReplyChannel& channel, std::string_view slot_field, std::string_view member, std::string_view argument);
  // Starts the channel's answered records afresh.
  void Configuration(ReplyChannel& channel, const std::vector<std::string>& fields);
  void Executable(std::string_view key, const std::string& value);
  void PlayerCountList(const std::string& value);
  std::string Dispatch(Player& player, int slot, const remote::Member& member, std::string_view argument);
  // Runs one step; a failure becomes a "; ProcessPacket" note of the reply.
  template <class Step>
  bool Trapped(Step&& step) noexcept {
    return TrapToReply(state_.pending, "ProcessPacket", std::forward<Step>(step));
  }

  ServerState& state_;
  std::function<void()> server_exit_;
  std::optional<Rebuild> last_rebuild_;
  // A client gave the slot a playlist, or let it go, since the start: a
  // restore of what it played before the start is refused.
  std::array<bool, kSlotCount> given_since_start_{};
};

}  // namespace kvo::server
