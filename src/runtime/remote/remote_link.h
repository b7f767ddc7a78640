#pragma once

// The plug-in's end of the link to the remote player servers: one TCP
// connection per server computer, shared by the remote slots of that
// computer; per connection a queue of frames, a receive buffer and whether
// the server has the configuration. The remote slots' forwarders send their
// members here; the timer window runs the remote poll and the heartbeat duty;
// the setup window calls the exit and resume broadcasts.
//
// Queue rules: a frame is queued for its slot and the whole queue goes out
// when the connection stands. A connection that has not had the
// configuration since it was (re)established gets it at the head of its
// queue, ahead of frames queued meanwhile (a restarted server would drop
// them). A completed connection marks its slots connected and sends at once.
// Frames the connection refused stay queued. A frame the connection took is
// remembered until the server has answered it or a frame sent after it (the
// server handles a connection's frames in order). A server that dies takes
// what was written to it since its last answer with it: when the connection
// ends, the commands of that kind (not the status requests, pings and
// configurations, which go again anyway, nor a ServerExit) written within
// kResendWindow are queued again, in their order, behind a queued
// configuration, and go out once the connection stands again. A command the
// server performed but could not answer before it died is so performed
// twice; none is lost. The queue holds at most kMaxQueueBytes.
//
// Nothing here throws to its caller: failures are host log lines (source
// "kvoMusic"). Host thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/tcp_client.h"
#include "players/player_services.h"
#include "remote_protocol/framing.h"

namespace kvo::runtime {

struct RuntimeState;

class RemoteLinkClient final : public RemoteLink {
 public:
  // Connections 0 to 18.
  static constexpr int kMaxConnections = 19;
  // Largest queue of one connection.
  static constexpr std::size_t kMaxQueueBytes = std::size_t{1} << 20;
  // Unanswered commands older than this are not sent again after a reconnect.
  static constexpr std::chrono::seconds kResendWindow{30};
  // Most frames remembered per connection while their answers are awaited.
  static constexpr std::size_t kMaxUnanswered = 256;

  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `clients` makes the connections' sockets; `now` is the heartbeat's clock.
  RemoteLinkClient(RuntimeState& state, net::TcpClientFactory clients, Clock now = std::chrono::system_clock::now);
  ~RemoteLinkClient() override;
  RemoteLinkClient(const RemoteLinkClient&) = delete;
  RemoteLinkClient& operator=(const RemoteLinkClient&) = delete;

  // ---- What the forwarders use.
  // Text without a field separator gets one appended (a member without argument).
  bool RemoteCommand(std::int16_t slot, const std::string& text) override;
  // Queues one payload (member, separator, argument) for the slot and sends
  // the queue when connected. Refused (one log line, false) for a slot without
  // server, an exited slot, an argument holding a frame or field character, or
  // a full queue.
  bool RemoteSend(std::int16_t slot, const std::string& payload) override;
  // Makes sure the slot's connection is connected or on its way.
  void RemoteConnect(std::int16_t slot) override;
  // How many times the connection of the slot's server came up.
  std::uint32_t LinkUps(std::int16_t slot) const override;
  bool Awaits(std::int16_t slot, std::string_view member) const override;
  std::chrono::system_clock::time_point Now() const override { return now_(); }
  std::optional<std::chrono::seconds> ResendWindow() const override { return kResendWindow; }

  // ---- The slots' link.
  // The connection index of the slot's server (0 for a slot without server);
  // a server not seen before gets the next index.
  int PlayersComputer(std::int16_t slot);
  bool IsRemoteConnected(std::int16_t slot) const;
  // The configuration payload, without the slot field.
  std::string RemoteIni(std::int16_t slot) const;
  bool SendRemoteIni(std::int16_t slot);
  void SendRemotePing(std::int16_t slot);
  // Connects the slot and switches the remote poll on; true.
  bool LoadRemotePlayer(std::int16_t slot);
  // Forgets that the slot's server has the configuration and stops polling the slot; true.
  bool ResetRemotePlayer(std::int16_t slot);
  // After the slot set-up: each enabled remote slot loaded and given its
  // configuration. A slot whose player a reading of the settings kept is not
  // configured again while its server has the same configuration (a new one
  // makes the server's players anew).
  void ConnectRemotePlayers();
  // At shutdown: the slot is no longer connected; its connection closes with
  // the last connected slot of its server.
  void RemoteClose(std::int16_t slot);

  // ---- Timer window duties.
  // Timer3: the four status requests of each loaded, connected, not exited
  // slot whose connection has none queued.
  void RemotePoll();
  // The heartbeat's duty for one enabled remote slot: nothing when exited;
  // reset in the third minute after its last browser poll; else ping when
  // connected, reconnect when not.
  void HeartbeatDuty(std::int16_t slot);

  // ---- Setup window.
  void SendServerExit();
  void SendPlayerExit();
  void ResumeRemotePlayers();

  // ---- Received text.
  // Text that arrived on a connection: frames are cut and handled in order. A
  // frame over the receive limit closes the connection (one log line).
  void WinsockClient_DataArrival(int connection, std::string_view bytes);
  // One received payload: ping echoes and replies of the server.
  void ProcessPacket(int connection, const std::string& payload);

  // ---- For tests and the setup window.
  int ConnectionCount() const noexcept { return static_cast<int>(connections_.size()); }
  const std::string& Queue(int connection) const;
  bool IniSent(int connection) const;
  net::SocketState SocketStateOf(int connection) const;

 private:
  // A frame the connection took, awaiting the server's answer.
  struct SentFrame {
    std::string key;    // its slot and member (or ping counter), as the answer carries them
    std::string frame;  // as written
    bool resend;        // a command sent again when the connection ends unanswered
    std::chrono::system_clock::time_point written;
  };
  struct Connection {
    std::string server;  // the computer name as gRemoteServer holds it
    std::unique_ptr<net::TcpClient> socket;
    std::string gRemoteSendBuffer;
    remote::FrameReceiver gRemoteReceiveBuffer{remote::kMaxAnswerFrameBytes};
    bool gRemoteIniSent = false;
    std::string configuration;   // the configuration last queued for the server
    bool ini_queued = false;     // the queue's head is a configuration
    bool loss_logged = false;    // the last failure was logged; cleared when connected
    std::uint32_t link_ups = 0;  // times the connection came up
    // Frames written and not yet answered, oldest first.
    std::deque<SentFrame> unanswered;
  };

  Connection& Take(int connection);
  // The connection of the slot's server; none before its first lookup.
  const Connection* ConnectionOf(std::int16_t slot) const;
  // Queues the frame, the configuration ahead where the connection lacks one.
  bool Enqueue(std::int16_t slot, int connection, const std::string& payload);
  // Sends the whole queue when the connection stands; true when it went out.
  bool Flush(int connection);
  void Connected(int connection);
  void Ended(int connection, const std::string& reason);
  // Remembers the frames of `written`, just taken by the connection.
  void Remember(Connection& connection, const std::string& written);
  // An answer with this slot and member (or ping counter) arrived: its frame
  // and every frame written before it were handled.
  static void Answered(Connection& connection, const std::string& key);
  // The connection ended: its unanswered commands are queued again.
  void QueueUnansweredAgain(Connection& connection);
  // host:port of a server: section "RemoteServers" of the settings file, or
  // the name itself on the server port. Nothing for an entry whose port is
  // no number from 1 to 65535: one line says so, the first time the entry
  // is read with that value.
  std::optional<std::pair<std::string, std::uint16_t>> AddressOf(const std::string& server);
  // The first slot served by the connection that may still send, or -1.
  std::int16_t FirstSlotOf(int connection) const;
  void SetTimer3(bool enabled);

  RuntimeState& state_;
  net::TcpClientFactory clients_;
  Clock now_;
  // gRemoteSockets: server name to connection index, in order of first lookup.
  std::map<std::string, int> gRemoteSockets;
  std::vector<std::unique_ptr<Connection>> connections_;
  // The "RemoteServers" entries with a bad port, as last logged, by server.
  std::map<std::string, std::string> bad_entries_;
};

// Makes the plug-in's link with these sockets and clock and sets it as the
// players' remote link (tests give fakes).
RemoteLinkClient& InstallRemoteLink(RuntimeState& state, net::TcpClientFactory clients,
                                    RemoteLinkClient::Clock now = std::chrono::system_clock::now);

// The plug-in's link, made at its first use on the host's loop and set as the
// players' remote link. Throws VbError 91 without a host callback object.
RemoteLinkClient& RemoteLinkOf(RuntimeState& state);

// Copies the server program from the host folder's bin/kvoMusic into the
// folder of every remote slot's program (overwriting); logs programs whose
// path has no folder, or whose folder is the root of a share.
void LoadRemoteServers(RuntimeState& state);

}  // namespace kvo::runtime
