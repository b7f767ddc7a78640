#pragma once

// The xAP window of the SliMP3 players: one per plug-in. Loading it starts
// the xAP link (Xapax1) as the plug-in's xAP program and its heartbeat timer
// (Timer1, 30 s); while loaded, every received message goes to the first
// SliMP3 slot whose gateway address ("KCSoft.SliMP3." and the player's
// program text) is the message's source. Unloading it stops both.
//
// Host thread only. Received messages and heartbeat ticks run as handlers of
// the host loop, between other work.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/event_loop.h"
#include "platform/xap/xap_link.h"
#include "players/player_log.h"

namespace kvo {

class Player;

inline constexpr std::string_view kXapSource = "kvo.kvoMusic.sliMP3.hspi";
inline constexpr std::string_view kXapUID = "FF000C00";
inline constexpr std::string_view kGatewayPrefix = "KCSoft.SliMP3.";
inline constexpr std::string_view kXapVariable = "kvoMusic_xAP";

// What the window asks of the plug-in. Every member may throw; the window
// traps and logs.
class Slimp3FormHost : public PlayerLog, public HostVariables {
 public:
  virtual ~Slimp3FormHost() = default;
  // A new xAP link on the host loop (not started).
  virtual std::unique_ptr<xap::Link> CreateLink() = 0;
  // The host loop, for the heartbeat timer.
  virtual EventLoop& Loop() = 0;
  // The interface and broadcast addresses of the link ("Default" unless set).
  virtual std::string InterfaceAddress() = 0;
  virtual std::string BroadcastAddress() = 0;
  // The players of the SliMP3 slots in slot order; an empty pointer where a
  // slot holds no player.
  virtual std::vector<std::shared_ptr<Player>> SliMP3Slots() = 0;
  // The started flag of the plug-in's shared state.
  virtual void SetXapStarted(bool started) = 0;
  // Trace lines are written only with DebugMode on.
  virtual bool DebugMode() = 0;
};

class Slimp3Form {
 public:
  static constexpr std::chrono::milliseconds kTimer1Interval{30000};

  explicit Slimp3Form(Slimp3FormHost& host) noexcept : host_(host) {}
  ~Slimp3Form();
  Slimp3Form(const Slimp3Form&) = delete;
  Slimp3Form& operator=(const Slimp3Form&) = delete;

  bool Loaded() const noexcept { return link_ != nullptr; }

  // Form_Load, when not loaded yet: the link set up and started ("Using xAP
  // port" or "xAP Init Error" logged), one heartbeat, the started flag set
  // (also when the link did not start), the host variable "kvoMusic_xAP"
  // made with the link's name, Timer1 on. Failing steps are logged as
  // "Slimp3 FormLoad" and the next runs.
  void Load();
  // Form_Unload, when loaded: the host variable deleted (throws what the
  // host throws, after the link and timer are gone). The started flag stays
  // for the caller to clear.
  void Unload();

  // The link; the first use loads the window.
  xap::Link& Xapax1();
  // The heartbeat timer while the window is loaded; null otherwise.
  Timer* Timer1() noexcept { return timer1_.get(); }

  // A received message routed to its player; failures logged as
  // "Xapax1_OnMessage".
  void Xapax1_OnMessage(const std::string& text);
  // One heartbeat; a failing send is ignored.
  void Timer1_Timer();

 private:
  Slimp3FormHost& host_;
  std::unique_ptr<xap::Link> link_;
  std::unique_ptr<Timer> timer1_;
};

}  // namespace kvo
