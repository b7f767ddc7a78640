// The remote link: connections, their queues, sending and connecting.

#include "runtime/remote/remote_link.h"

#include <algorithm>
#include <charconv>

#include "common/event_loop.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "remote_protocol/messages.h"
#include "runtime/comm_and_timer.h"
#include "runtime/host_log.h"
#include "runtime/runtime_player_context.h"

namespace kvo::runtime {
namespace {

// A socket that is already connected counts as well, so RemoteConnect leaves it alone; one in any
// other state is closed and opened anew.
bool IsUnderway(net::SocketState state) noexcept {
  return state == net::SocketState::kResolvingHost || state == net::SocketState::kConnecting ||
         state == net::SocketState::kConnected;
}

// The member name of a payload: the text up to its first field separator.
std::string MemberOf(const std::string& payload) { return payload.substr(0, payload.find(remote::kEOT)); }

// A command payload that would break the framing: a frame character anywhere,
// or a field separator inside the argument.
bool BreaksFraming(const std::string& payload) {
  // Commands built as member, separator and argument pass; the frame characters are refused
  // wherever they stand, since the receiver would cut the frame there.
  if (payload.find_first_of(std::string{remote::kSTX, remote::kETX}) != std::string::npos) return true;
  // One separator is the one that ends the member name. A second would make the argument look like
  // two fields.
  return std::count(payload.begin(), payload.end(), remote::kEOT) > 1;
}

}  // namespace

// Opens no socket and does not register itself with the player context; InstallRemoteLink does the
// registering, and PlayersComputer creates connections as servers are first used.
RemoteLinkClient::RemoteLinkClient(RuntimeState& state, net::TcpClientFactory clients, Clock now)
    : state_(state), clients_(std::move(clients)), now_(std::move(now)) {}

RemoteLinkClient::~RemoteLinkClient() {
  for (auto& connection : connections_) connection->socket.reset();  // no handler runs after this
  state_.PlayerContextOf().SetRemoteLink(nullptr);
}

// The one range check for connection numbers. PlayersComputer hands out numbers past the limit for
// servers that got no socket, and those fail here, so a caller needs a trap around it.
RemoteLinkClient::Connection& RemoteLinkClient::Take(int connection) {
  if (connection < 0 || connection >= ConnectionCount()) throw VbError(kErrSubscript, "Subscript out of range");
  return *connections_[static_cast<std::size_t>(connection)];
}

// The cast only lets the const readers share the range check in Take; nothing is changed through
// it.
const std::string& RemoteLinkClient::Queue(int connection) const {
  return const_cast<RemoteLinkClient*>(this)->Take(connection).gRemoteSendBuffer;
}

bool RemoteLinkClient::IniSent(int connection) const {
  return const_cast<RemoteLinkClient*>(this)->Take(connection).gRemoteIniSent;
}

net::SocketState RemoteLinkClient::SocketStateOf(int connection) const {
  return const_cast<RemoteLinkClient*>(this)->Take(connection).socket->State();
}

// Gives the number of the connection that a slot's server uses, creating it at first use, so slots
// on one server share one socket and queue. Numbers follow the order in which servers appear: the
// third distinct server gets 2. A slot without a server gets 0, which is also the first server's
// number, so look at gRemoteServer before relying on it.
int RemoteLinkClient::PlayersComputer(std::int16_t slot) {
  int index = 0;
  TrapAndLog(state_, std::to_string(slot) + " PlayersComputer", [&] {
    SlotTable::CheckSlot(slot);
    const std::string& server = state_.gRemoteServer[slot];
    if (server.empty()) return;
    const auto found = gRemoteSockets.find(server);
    if (found != gRemoteSockets.end()) {
      index = found->second;
      return;
    }
    index = static_cast<int>(gRemoteSockets.size());
    // Registered before the limit is tested, so a server beyond it keeps a number of its own that
    // Take refuses, and does not fall back to another server's connection.
    gRemoteSockets.emplace(server, index);
    if (index >= kMaxConnections) return;  // no socket for it: every use fails
    auto connection = std::make_unique<Connection>();
    connection->server = server;
    connection->socket = clients_();
    // The handlers hold the number, not a pointer, and look the connection up again through Take.
    // That works because a connection's place in the list equals its number.
    connection->socket->SetHandlers({[this, index] { Connected(index); },
                                     [this, index](std::string_view bytes) { WinsockClient_DataArrival(index, bytes); },
                                     [this, index](const std::string& reason) { Ended(index, reason); }});
    connections_.push_back(std::move(connection));
  });
  return index;
}

// Looks a connection up without creating one, for the const queries. Null stands for a bad slot, a
// server not used yet or one beyond the connection limit.
const RemoteLinkClient::Connection* RemoteLinkClient::ConnectionOf(std::int16_t slot) const {
  if (!SlotTable::IsSlot(slot)) return nullptr;
  const auto found = gRemoteSockets.find(state_.gRemoteServer[slot]);
  if (found == gRemoteSockets.end() || found->second >= ConnectionCount()) return nullptr;
  return connections_[static_cast<std::size_t>(found->second)].get();
}

// Counts how often the link came up, so a caller that kept an earlier value can tell that the link
// was made anew since. Slots on the same server see the same count.
std::uint32_t RemoteLinkClient::LinkUps(std::int16_t slot) const {
  const Connection* connection = ConnectionOf(slot);
  return connection != nullptr ? connection->link_ups : 0;
}

// True while a member's frame is either written and not yet answered, or still in the queue.
bool RemoteLinkClient::Awaits(std::int16_t slot, std::string_view member) const {
  const Connection* connection = ConnectionOf(slot);
  if (connection == nullptr) return false;
  const std::string key = remote::AnswerKey({std::to_string(slot), std::string(member)});
  if (std::ranges::any_of(connection->unanswered, [&](const SentFrame& sent) { return sent.key == key; })) return true;
  // The start character and the separator around the key make it match as a whole, so slot 1 is
  // not found in a frame for slot 11, nor a member in a longer name that begins with it.
  return connection->gRemoteSendBuffer.find(remote::kSTX + key + remote::kEOT) != std::string::npos;
}

bool RemoteLinkClient::IsRemoteConnected(std::int16_t slot) const {
  return SlotTable::IsSlot(slot) && state_.gRemoteConnected[slot];
}

// An entry "box:4000" gives host box and port 4000, "box" gives box with the default port, and no
// entry gives the server's own name with the default port. Nothing comes back when the text after
// the last colon is not a usable port.
std::optional<std::pair<std::string, std::uint16_t>> RemoteLinkClient::AddressOf(const std::string& server) {
  const std::string listed = HostObject(state_).GetINISetting("RemoteServers", server, "", kIniFile);
  const std::size_t colon = listed.rfind(':');
  if (listed.empty() || colon == std::string::npos) {
    bad_entries_.erase(server);
    return std::pair{listed.empty() ? server : listed, remote::kRemotePort};
  }
  unsigned port = 0;
  const char* first = listed.data() + colon + 1;
  const char* last = listed.data() + listed.size();
  const auto [end, error] = std::from_chars(first, last, port);
  // Refuses "box:", "box:0", "box:80x" and "box:70000" alike: the digits have to reach the end of
  // the entry and the value has to fit a port.
  if (error != std::errc() || end != last || port == 0 || port > 65535) {
    // This runs at every connection attempt, so a bad entry is logged once and again only when its
    // text changes. A good entry erases the note, so a later bad one is logged anew.
    const auto [entry, added] = bad_entries_.try_emplace(server, listed);
    if (added || entry->second != listed) {
      entry->second = listed;
      hsWriteLog(state_, kLogSource,
                 "RemoteServers " + server + "=" + listed + " has no port from 1 to 65535: the players of " + server +
                     " are not connected until the entry is mended in section RemoteServers of " + std::string(kIniFile));
    }
    return std::nullopt;
  }
  bad_entries_.erase(server);
  return std::pair{listed.substr(0, colon), static_cast<std::uint16_t>(port)};
}

// Starts a connection and does not wait for it: Connected finishes the work later. The step number
// serves only to show in the log how far a failed attempt came.
void RemoteLinkClient::RemoteConnect(std::int16_t slot) {
  int step = 1;
  try {
    SlotTable::CheckSlot(slot);
    // Cleared first, so that a failure at any later step leaves the slot marked as not connected.
    state_.gRemoteConnected[slot] = false;
    const int c = PlayersComputer(slot);
    step = 2;
    Connection& connection = Take(c);
    step = 4;
    if (!IsUnderway(connection.socket->State())) {
      step = 5;
      // This also empties the list of unanswered frames, so an end reported later cannot queue the
      // same frames twice.
      QueueUnansweredAgain(connection);  // its end may not have been told yet
      connection.socket->Close();
      // A fresh receiver, so half a frame from the old link is not joined to the first bytes of
      // the new one.
      connection.gRemoteReceiveBuffer = remote::FrameReceiver(remote::kMaxAnswerFrameBytes);
      const auto address = AddressOf(state_.gRemoteServer[slot]);
      step = 6;
      // Without a usable address the socket stays closed, and the next attempt reads the entry
      // again.
      if (address) connection.socket->Connect(address->first, address->second);
    }
    step = 7;
    // Usually still false right after Connect; it is true at once when another slot on the same
    // server already has the link up.
    state_.gRemoteConnected[slot] = connection.socket->State() == net::SocketState::kConnected;
    step = 8;
    if (!state_.gRemoteConnected[slot]) connection.gRemoteIniSent = false;
  } catch (const std::exception& error) {
    LogError(state_, std::to_string(slot) + " " + std::to_string(step) + " RemoteConnect ", error);
  }
}

// Adds a frame to the connection's queue and, if the server has no configuration yet and none is
// waiting, puts one ahead of everything queued. False means the queue was left as it was.
bool RemoteLinkClient::Enqueue(std::int16_t slot, int c, const std::string& payload) {
  Connection& connection = Take(c);
  const std::string frame = remote::SlotFrame(slot, payload);
  std::string ini;
  if (!connection.gRemoteIniSent && !connection.ini_queued) {
    connection.configuration = RemoteIni(slot);
    ini = remote::SlotFrame(slot, connection.configuration);
  }
  // Both frames are counted together, so a command does not get in without the configuration it
  // needs. A total of exactly kMaxQueueBytes still fits.
  if (connection.gRemoteSendBuffer.size() + ini.size() + frame.size() > kMaxQueueBytes) {
    hsWriteLog(state_, kLogSource,
               "Remote queue for " + connection.server + " is full: " + MemberOf(payload) + " for player " +
                   std::to_string(slot) + " dropped");
    return false;
  }
  if (!ini.empty()) {
    connection.gRemoteSendBuffer.insert(0, ini);
    connection.ini_queued = true;
  }
  connection.gRemoteSendBuffer += frame;
  return true;
}

// Writes the whole queue at once. On false the queue is untouched and waits for the next link.
bool RemoteLinkClient::Flush(int c) {
  Connection& connection = Take(c);
  if (connection.socket->State() != net::SocketState::kConnected) return false;
  if (!connection.gRemoteSendBuffer.empty() && !connection.socket->SendData(connection.gRemoteSendBuffer)) return false;
  // Has to come before the clear, since it reads the frames back out of the queue.
  Remember(connection, connection.gRemoteSendBuffer);
  connection.gRemoteSendBuffer.clear();
  connection.gRemoteIniSent = true;
  connection.ini_queued = false;
  return true;
}

// Gives a bare name its closing separator, so "ServerExit" goes out as a command with an empty
// argument. Text that already has a separator passes unchanged.
bool RemoteLinkClient::RemoteCommand(std::int16_t slot, const std::string& text) {
  return RemoteSend(slot, text.find(remote::kEOT) == std::string::npos ? text + remote::kEOT : text);
}

// True means the frame was handed to the socket. False does not mean it is lost: without a link it
// stays queued and Connected sends it, while a refused payload or a full queue does drop it.
bool RemoteLinkClient::RemoteSend(std::int16_t slot, const std::string& payload) {
  if (!SlotTable::IsSlot(slot) || state_.gRemotePlayerExited[slot] || state_.gRemoteServer[slot].empty()) return false;
  if (BreaksFraming(payload)) {
    SkipOnError([&] {
      hsWriteLog(state_, kLogSource,
                 "Remote command " + MemberOf(payload) + " for player " + std::to_string(slot) +
                     " refused: its text holds a frame or field character");
    });
    return false;
  }
  bool sent = false;
  TrapAndLog(state_, std::to_string(slot) + " RemoteSend", [&] {
    const int c = PlayersComputer(slot);
    if (!Enqueue(slot, c, payload)) return;
    sent = Flush(c);
    if (sent) return;
    Take(c).gRemoteIniSent = false;
    if (state_.settings.gDebugMode) {
      hsWriteLog(state_, kDebugSource,
                 "Remote Player id " + std::to_string(slot) + " is not connected to computer " +
                     state_.gRemoteServer[slot]);
    }
    // Comes after queueing, so the command is already waiting when the link comes up.
    RemoteConnect(slot);
  });
  return sent;
}

// The content is the same for every slot; the slot matters only for the frame the text is put in.
std::string RemoteLinkClient::RemoteIni(std::int16_t slot) const {
  const SlotTable& slots = state_.slots;
  remote::Configuration configuration;
  configuration.library_database = state_.settings.gLibraryDatabase;
  configuration.playlist_path2 = state_.settings.PlaylistPath2;
  configuration.cover_path = state_.settings.coverPath;
  configuration.playlist_path = state_.settings.PlaylistPath;
  configuration.homeseer_computer = state_.settings.gHomeseerComputer;
  for (int n = 0; n < slots.gPlayerTotal && n < kSlotCount; ++n) configuration.executables.push_back(slots.gExe[n]);
  static_assert(remote::kPlayerTypeCount == kPlayerTypeCount, "the configuration counts the players of every type");
  for (int t = 0; t < remote::kPlayerTypeCount; ++t) configuration.player_counts[t] = slots.gPlayerCount[t];
  (void)slot;
  return remote::ConfigurationPayload(configuration);
}

bool RemoteLinkClient::SendRemoteIni(std::int16_t slot) {
  bool sent = false;
  TrapAndLog(state_, std::to_string(slot) + " SendRemoteIni", [&] {
    if (!SlotTable::IsSlot(slot) || state_.gRemotePlayerExited[slot] || state_.gRemoteServer[slot].empty()) return;
    const int c = PlayersComputer(slot);
    const std::string configuration = RemoteIni(slot);
    if (!Enqueue(slot, c, configuration)) return;
    // Remembered so that ConnectRemotePlayers can tell whether the server already has this very
    // configuration.
    Take(c).configuration = configuration;
    sent = Flush(c);
    if (sent) return;
    Take(c).gRemoteIniSent = false;
    RemoteConnect(slot);
  });
  return sent;
}

void RemoteLinkClient::SendRemotePing(std::int16_t slot) {
  TrapAndLog(state_, std::to_string(slot) + " RemoteSend", [&] {
    SlotTable::CheckSlot(slot);
    // The payload is a bare number and goes past RemoteCommand, which would add a separator and
    // turn it into a command. ProcessPacket stores the echoed number.
    RemoteSend(slot, std::to_string(state_.gPingSent[slot]));
  });
}

void RemoteLinkClient::SetTimer3(bool enabled) { LoadCommAndTimer(state_).Timer3().SetEnabled(enabled); }

// The result is true even when the connection fails: loaded means that the slot is polled, and
// RemotePoll goes on trying to connect it.
bool RemoteLinkClient::LoadRemotePlayer(std::int16_t slot) {
  TrapAndLog(state_, "LoadRemotePlayer", [&] {
    RemoteConnect(slot);
    SetTimer3(true);
  });
  return true;
}

bool RemoteLinkClient::ResetRemotePlayer(std::int16_t slot) {
  TrapAndLog(state_, "ResetRemotePlayer", [&] {
    SlotTable::CheckSlot(slot);
    // The flag belongs to the connection, so the configuration goes again with the next send of
    // any slot on that server.
    Take(PlayersComputer(slot)).gRemoteIniSent = false;
    state_.gRemoteLoaded[slot] = false;
  });
  return true;
}

void RemoteLinkClient::ConnectRemotePlayers() {
  for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (state_.gRemoteServer[slot].empty() || !state_.slots.gPlayerEnabled[slot]) continue;
    const auto s = static_cast<std::int16_t>(slot);
    if (!state_.gRemoteLoaded[slot]) state_.gRemoteLoaded[slot] = LoadRemotePlayer(s);
    bool configured = false;
    // Only a kept slot may skip the configuration, and only if the connection has sent one whose
    // text equals today's. If the comparison fails with an error, configured stays false and it is
    // sent.
    if (state_.gSlotKept[slot]) {
      TrapAndLog(state_, "ConnectRemotePlayers", [&] {
        const Connection& connection = Take(PlayersComputer(s));
        configured = connection.gRemoteIniSent && connection.configuration == RemoteIni(s);
      });
    }
    if (configured) continue;
    const bool sent = SendRemoteIni(s);
    TrapAndLog(state_, "ConnectRemotePlayers", [&] { Take(PlayersComputer(s)).gRemoteIniSent = sent; });
  }
}

// Closes the shared socket only when its last connected slot lets go. With slots 1 and 4 on one
// server, closing 1 leaves the link up and closing 4 then ends it.
void RemoteLinkClient::RemoteClose(std::int16_t slot) {
  std::string socket_state;
  try {
    SlotTable::CheckSlot(slot);
    // Cleared before the loop, which would otherwise find this very slot and keep the socket open.
    state_.gRemoteConnected[slot] = false;
    const std::string& server = state_.gRemoteServer[slot];
    for (int other = 0; other < kSlotCount; ++other) {
      if (state_.gRemoteConnected[other] && state_.gRemoteServer[other] == server) return;
    }
    // A plain lookup, because PlayersComputer would create a connection just to close it.
    const auto found = gRemoteSockets.find(server);
    if (found == gRemoteSockets.end()) return;
    Connection& connection = Take(found->second);
    socket_state = std::to_string(static_cast<int>(connection.socket->State()));
    connection.socket->Close();
    connection.gRemoteIniSent = false;
  } catch (const std::exception& error) {
    LogError(state_, std::to_string(slot) + " RemoteClose " + socket_state, error);
  }
}

// Indexes without a check, so c must already have passed Take. Slots whose player has exited are
// passed over, and -1 means none is left to address a configuration to.
std::int16_t RemoteLinkClient::FirstSlotOf(int c) const {
  const std::string& server = connections_[static_cast<std::size_t>(c)]->server;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (state_.gRemoteServer[slot] == server && !state_.gRemotePlayerExited[slot]) return static_cast<std::int16_t>(slot);
  }
  return -1;
}

void RemoteLinkClient::Connected(int c) {
  TrapAndLog(state_, std::to_string(c) + " RemoteConnect", [&] {
    Connection& connection = Take(c);
    ++connection.link_ups;
    connection.loss_logged = false;
    // A new link starts without a configuration, whatever the previous one had received.
    connection.gRemoteIniSent = false;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (state_.gRemoteServer[slot] == connection.server) state_.gRemoteConnected[slot] = true;
    }
    // With nothing waiting, the configuration is left to the first command that Enqueue takes.
    if (connection.gRemoteSendBuffer.empty()) return;
    const std::int16_t slot = FirstSlotOf(c);
    if (!connection.ini_queued && slot >= 0) {
      connection.gRemoteSendBuffer.insert(0, remote::SlotFrame(slot, RemoteIni(slot)));
      connection.ini_queued = true;
    }
    Flush(c);
  });
}

// Splits the written bytes back into frames and notes each as unanswered, with its time and
// whether it may be sent again after a lost link.
void RemoteLinkClient::Remember(Connection& connection, const std::string& written) {
  remote::FrameReceiver frames;
  frames.Append(written);
  while (std::optional<std::string> payload = frames.Next()) {
    const std::vector<std::string> fields = remote::SplitFields(*payload);
    const bool command = remote::ClassifyAtServer(fields.size()) == remote::ServerMessageKind::kCommand;
    // Queries starting with "Get" are left out, as are pings, configurations and ServerExit:
    // LoadPlaylist is sent again, GetPlayerInfo is not.
    const bool resend = command && !fields[1].starts_with("Get") && fields[1] != "ServerExit";
    // Drops the oldest frame, so a server that does not answer cannot make the list grow without
    // bound.
    if (connection.unanswered.size() == kMaxUnanswered) connection.unanswered.pop_front();
    connection.unanswered.push_back({remote::AnswerKey(fields), remote::Frame(*payload), resend, now_()});
  }
}

void RemoteLinkClient::Answered(Connection& connection, const std::string& key) {
  const auto answered = std::find_if(connection.unanswered.begin(), connection.unanswered.end(),
                                     [&](const SentFrame& sent) { return sent.key == key; });
  // An answer settles its own frame and the ones written before it: with A, B and C open, the
  // answer to B leaves C. An unknown key changes nothing.
  if (answered != connection.unanswered.end()) connection.unanswered.erase(connection.unanswered.begin(), answered + 1);
}

void RemoteLinkClient::QueueUnansweredAgain(Connection& connection) {
  std::string again;
  for (const SentFrame& sent : connection.unanswered) {
    if (sent.resend && !TooOldToSend(sent.written)) again += sent.frame;
  }
  connection.unanswered.clear();
  // The frames go back all together or not at all; the list is empty by now either way.
  if (again.empty() || connection.gRemoteSendBuffer.size() + again.size() > kMaxQueueBytes) return;
  // Behind a queued configuration: the server needs it first.
  const std::size_t at = connection.ini_queued ? connection.gRemoteSendBuffer.find(remote::kETX) + 1 : 0;
  // They were written before anything now in the queue, so they go ahead of it and the commands
  // keep their order.
  connection.gRemoteSendBuffer.insert(at, again);
}

void RemoteLinkClient::Ended(int c, const std::string& reason) {
  TrapAndLog(state_, std::to_string(c) + " RemoteConnect", [&] {
    Connection& connection = Take(c);
    QueueUnansweredAgain(connection);
    connection.gRemoteIniSent = false;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (state_.gRemoteServer[slot] == connection.server) state_.gRemoteConnected[slot] = false;
    }
    // Failed attempts to reach a server that is down end here too; one line is logged until
    // Connected clears the flag.
    if (connection.loss_logged) return;
    connection.loss_logged = true;
    hsWriteLog(state_, kLogSource, "Remote connection to " + connection.server + " ended: " + reason);
  });
}

void RemoteLinkClient::WinsockClient_DataArrival(int c, std::string_view bytes) {
  TrapAndLog(state_, std::to_string(c) + " WinsockClient_DataArrival", [&] {
    Connection& connection = Take(c);
    connection.gRemoteReceiveBuffer.Append(bytes);
    while (std::optional<std::string> payload = connection.gRemoteReceiveBuffer.Next()) ProcessPacket(c, *payload);
    // Tested after the loop, so the whole frames already taken out have been processed before the
    // connection is given up.
    if (!connection.gRemoteReceiveBuffer.Overflowed()) return;
    connection.socket->Close();
    connection.gRemoteReceiveBuffer = remote::FrameReceiver(remote::kMaxAnswerFrameBytes);
    Ended(c, "a frame over " + std::to_string(remote::kMaxAnswerFrameBytes >> 20) +
                 " MiB arrived; the connection is closed");
  });
}

RemoteLinkClient& InstallRemoteLink(RuntimeState& state, net::TcpClientFactory clients, RemoteLinkClient::Clock now) {
  state.remote_link = std::make_unique<RemoteLinkClient>(state, std::move(clients), std::move(now));
  // Has to follow the assignment above: when that replaces an earlier link, the old one's
  // destructor sets the context's pointer to null.
  state.PlayerContextOf().SetRemoteLink(state.remote_link.get());
  return *state.remote_link;
}

// Creates the link at first use; one installed earlier, with its own clients and clock, is
// returned as it is.
RemoteLinkClient& RemoteLinkOf(RuntimeState& state) {
  if (state.remote_link) return *state.remote_link;
  // The sockets live on the host's loop; without the host there is none.
  return InstallRemoteLink(state, net::AsioTcpClients(state.host.Callback().Loop().Context()));
}

}  // namespace kvo::runtime
