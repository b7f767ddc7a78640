// The remote link's duties: received payloads, the remote poll, the
// heartbeat and the setup window's broadcasts.

#include <chrono>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "players/player.h"
#include "remote_protocol/messages.h"
#include "runtime/device_commands.h"
#include "runtime/host_log.h"
#include "runtime/remote/remote_link.h"

namespace kvo::runtime {
namespace {

// What the slot's player takes of a server's answer to a member: a status
// member's record is stored by its setter; the answers to a playlist load
// and to a restore end what waits for them.
struct ServerAnswer {
  std::string_view member;
  void (*take)(RuntimeState& state, Player& player, const std::string& result);
};
constexpr ServerAnswer kServerAnswers[] = {
    {"GetPlayerInfo", [](RuntimeState&, Player& player, const std::string& result) { player.SetPlayerInfo(result); }},
    {"GetPlayerStatus",
     [](RuntimeState&, Player& player, const std::string& result) { player.SetPlayerStatus(result); }},
    {"GetPlaylistStatus",
     [](RuntimeState&, Player& player, const std::string& result) { player.SetPlaylistStatus(result); }},
    {"GetCurrentStatus",
     [](RuntimeState&, Player& player, const std::string& result) { player.SetCurrentStatus(result); }},
    {"GetCurrentVolume",
     [](RuntimeState&, Player& player, const std::string& result) { player.SetCurrentVolume(result); }},
    {"LoadPlaylist", [](RuntimeState&, Player& player, const std::string& result) { player.LoadAnswered(result); }},
    // The slot's playlist is gone for good: no playlist device names it.
    {remote::kRestorePlaylist,
     [](RuntimeState& state, Player& player, const std::string& result) {
       if (player.RestoreAnswered(result)) NoPlaylistDeviceNames(state, player.Name());
     }},
};

constexpr std::string_view kPollMembers[] = {"GetPlayerInfo", "GetPlaylistStatus", "GetCurrentStatus",
                                             "GetCurrentVolume"};

// A payload as a trace line shows it: separators as "|", NUL as ";".
std::string Printable(std::string payload) {
  for (char& c : payload) {
    if (c == remote::kEOT) c = '|';
    if (c == '\0') c = ';';
  }
  return payload;
}

// Minute boundaries between two times (as a count of whole-minute changes).
long long MinuteBoundaries(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
  using std::chrono::floor;
  using std::chrono::minutes;
  return (floor<minutes>(to) - floor<minutes>(from)).count();
}

}  // namespace

void RemoteLinkClient::ProcessPacket(int c, const std::string& payload) {
  const std::string connection = std::to_string(c);
  if (state_.settings.gDebugMode) SkipOnError([&] { hsWriteLog(state_, kDebugSource, "Remote DataArrival " + Printable(payload)); });
  const std::vector<std::string> fields = remote::SplitFields(payload);
  const remote::ClientMessageKind kind = remote::ClassifyAtClient(fields.size());
  if (kind == remote::ClientMessageKind::kEmpty) {
    if (state_.settings.gDebugMode) {
      SkipOnError([&] { hsWriteLog(state_, kDebugSource, "Remote Packet from " + connection + " was empty"); });
    }
    return;
  }
  if (!IsNumeric(fields[0])) {
    if (state_.settings.gDebugMode) {
      SkipOnError([&] {
        hsWriteLog(state_, kDebugSource,
                   "Remote Packet from " + connection + " returned packet ID for player " + fields[0]);
      });
    }
    return;
  }
  if (kind == remote::ClientMessageKind::kOther) return;
  Answered(Take(c), remote::AnswerKey(fields));
  TrapAndLog(state_, connection + " ProcessPacket", [&] {
    const int slot = ToInteger(Variant(fields[0]));
    SlotTable::CheckSlot(slot);
    if (kind == remote::ClientMessageKind::kPingEcho) {
      if (IsNumeric(fields[1])) state_.gPingReceived[slot] = ToLong(Variant(fields[1]));
      return;
    }
    const std::string& member = fields[1];
    const std::string& result = fields[2];
    const std::string& log_text = fields[3];
    if (!log_text.empty()) {
      hsWriteLog(state_, kLogSource, "Remote Error from Player " + std::to_string(slot) + " : " + log_text);
    }
    Player* player = state_.slots.Find(slot);
    if (player == nullptr) return;
    for (const ServerAnswer& answer : kServerAnswers) {
      if (answer.member == member) answer.take(state_, *player, result);
    }
  });
}

void RemoteLinkClient::RemotePoll() {
  for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (!state_.gRemoteLoaded[slot] || state_.gRemotePlayerExited[slot]) continue;
    const auto s = static_cast<std::int16_t>(slot);
    if (!state_.gRemoteConnected[slot]) {
      // A server that went away is looked for again at each tick, not only
      // by the heartbeat: once it is back, what waits in the queue goes out
      // and the slot is polled again within a tick or two.
      RemoteConnect(s);
      continue;
    }
    TrapAndLog(state_, "Timer3", [&] {
      if (Take(PlayersComputer(s)).gRemoteSendBuffer.find("GetPlayerInfo") != std::string::npos) return;
      for (const std::string_view member : kPollMembers) RemoteCommand(s, std::string(member));
    });
  }
}

void RemoteLinkClient::HeartbeatDuty(std::int16_t slot) {
  SlotTable::CheckSlot(slot);
  if (state_.gRemotePlayerExited[slot]) return;
  if (MinuteBoundaries(state_.gLastMonitorPoll[slot], now_()) == 3) {
    // The configuration goes again with the next send (the server keeps its
    // players when it is unchanged); the slot stays loaded, so the poll goes
    // on keeping its devices true while no browser watches.
    TrapAndLog(state_, "ResetRemotePlayer", [&] { Take(PlayersComputer(slot)).gRemoteIniSent = false; });
  } else if (state_.gRemoteConnected[slot]) {
    if (state_.settings.gDebugMode && state_.gPingReceived[slot] != state_.gPingSent[slot]) {
      hsWriteLog(state_, kLogSource,
                 "Remote Ping for " + state_.gRemoteServer[slot] + " last sent=" + std::to_string(state_.gPingSent[slot]) +
                     ", last received=" + std::to_string(state_.gPingReceived[slot]));
    }
    ++state_.gPingSent[slot];
    SendRemotePing(slot);
  } else {
    state_.gRemoteLoaded[slot] = LoadRemotePlayer(slot);
  }
}

void RemoteLinkClient::SendServerExit() {
  for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (!state_.gRemoteServer[slot].empty()) RemoteCommand(static_cast<std::int16_t>(slot), "ServerExit");
  }
}

void RemoteLinkClient::SendPlayerExit() {
  // Every exit goes out before any connection forgets its configuration: a
  // configuration queued between two exits would give the server back the
  // players it had just let go.
  for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (!state_.gRemoteServer[slot].empty()) RemoteCommand(static_cast<std::int16_t>(slot), "PlayerExit");
  }
  for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (state_.gRemoteServer[slot].empty()) continue;
    const auto s = static_cast<std::int16_t>(slot);
    state_.gRemotePlayerExited[slot] = true;
    TrapAndLog(state_, "SendPlayerExit", [&] { Take(PlayersComputer(s)).gRemoteIniSent = false; });
  }
}

void RemoteLinkClient::ResumeRemotePlayers() {
  for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (state_.gRemoteServer[slot].empty()) continue;
    const auto s = static_cast<std::int16_t>(slot);
    state_.gRemotePlayerExited[slot] = false;
    TrapAndLog(state_, "ResumeRemotePlayers", [&] { Take(PlayersComputer(s)).gRemoteIniSent = false; });
  }
}

}  // namespace kvo::runtime
