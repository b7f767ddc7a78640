/*
 * Runs the xAP link that the SliMP3 slots share. Load creates it, sets its handlers, identity and
 * addresses, opens it, and then starts the timer that repeats the heartbeat. Arriving text is
 * parsed once and handed on by source: a heartbeat to each player whose gateway sent it, another
 * message to the first player that matches. A failed step is logged and the next one still runs,
 * but without a link Load stops.
 */
#include "players/slimp3/slimp3_form.h"

#include "common/trap.h"
#include "common/vb.h"
#include "platform/xap/xap_message.h"
#include "players/slimp3/slimp3_player.h"

namespace kvo {
namespace {

// The heartbeat announces the interval at which the timer repeats it, so both come from the one
// constant; the division takes its count as milliseconds.
constexpr std::int32_t kHeartbeatSeconds = static_cast<std::int32_t>(Slimp3Form::kTimer1Interval.count() / 1000);

// A port as the log writes a number: a blank in place of a plus sign.
std::string SignedText(std::int32_t number) {
  return number < 0 ? std::to_string(number) : " " + std::to_string(number);
}

// The SliMP3 player of a slot, also behind its forwarder or comeback; null
// for any other player.
SliMP3* SliMP3Of(Player* player) { return player == nullptr ? nullptr : dynamic_cast<SliMP3*>(player->Kind()); }

}  // namespace

Slimp3Form::~Slimp3Form() {
  // The timer goes first, as its handler sends through the link.
  timer1_.reset();
  link_.reset();
}

void Slimp3Form::Load() {
  if (Loaded()) return;
  const auto step = [this](auto&& body) {
    RunTrapped(body, [this](const std::exception& error) { host_.LogError("Slimp3 FormLoad", error); });
  };
  step([&] { link_ = host_.CreateLink(); });
  if (!link_) return;
  // Both handlers are set before init opens the link, so that nothing it receives finds them
  // unset.
  link_->SetOnMessage([this](const std::string& text) { Xapax1_OnMessage(text); });
  link_->SetOnDrop([this](const std::string& reason) {
    RunTrapped([&] { if (host_.DebugMode()) host_.WriteLog("kvoMusic Debug", "xAP datagram dropped: " + reason); },
               [](const std::exception&) {});
  });
  step([&] {
    link_->SetXAPSource(std::string(kXapSource));
    link_->SetXAPUID(std::string(kXapUID));
  });
  step([&] {
    link_->SetBroadcastAddress(host_.BroadcastAddress());
    link_->SetInterfaceAddress(host_.InterfaceAddress());
  });
  // Stays 0 when init throws, and the next step then logs an init error, as for each value below
  // 1.
  std::int32_t port = 0;
  step([&] { port = link_->init(); });
  step([&] {
    host_.WriteLog("kvoMusic", port < 1 ? "xAP Init Error " + SignedText(port) + " occurred"
                                        : "Using xAP port " + SignedText(port));
  });
  step([&] { link_->sendHeartbeat(kHeartbeatSeconds); });
  step([&] { host_.SetXapStarted(true); });
  step([&] {
    host_.CreateVar(kXapVariable);
    host_.SaveVar(kXapVariable, link_->xAPSource());
  });
  step([&] {
    timer1_ = std::make_unique<Timer>(host_.Loop(), [this] { Timer1_Timer(); });
    timer1_->SetInterval(kTimer1Interval);
    timer1_->SetEnabled(true);
  });
}

// Unlike the destructor, this also deletes the variable that Load created through the host.
void Slimp3Form::Unload() {
  if (!Loaded()) return;
  timer1_.reset();
  link_.reset();
  host_.DeleteVar(kXapVariable);
}

// Loads on first use, so callers need no Load of their own; the reference holds only until Unload
// or the destructor drops the link.
xap::Link& Slimp3Form::Xapax1() {
  Load();
  if (!link_) throw std::runtime_error("the xAP link is not available");
  return *link_;
}

void Slimp3Form::Xapax1_OnMessage(const std::string& text) {
  const auto trapped = [this](auto&& body) {
    RunTrapped(body, [this](const std::exception& error) { host_.LogError("Xapax1_OnMessage", error); });
  };
  xap::Message message;
  bool read = false;
  trapped([&] {
    message.init("");
    message.Reset();
    message.fromXap(text);
    // Reached only when parsing did not throw; otherwise the text is logged as an error and goes
    // to no slot.
    read = true;
  });
  if (!read) return;
  std::vector<std::shared_ptr<Player>> slots;
  trapped([&] { slots = host_.SliMP3Slots(); });
  // A gateway's heartbeat goes to every player it serves.
  if (message.CompareClass(xap::kHeartbeatClass)) {
    for (const std::shared_ptr<Player>& slot : slots) {
      // One trap for each slot: a player that fails on the heartbeat does not keep it from the
      // others.
      trapped([&] {
        SliMP3* player = SliMP3Of(slot.get());
        if (player == nullptr || !message.CompareSource(player->GatewayAddress())) return;
        const std::string interval = message.GetItem(xap::kHeartbeatBlock, "interval");
        // An interval that is missing or not a number counts as 60 seconds.
        player->GatewayHeartbeat(std::chrono::seconds(IsNumeric(interval) ? ToLong(Variant(interval)) : 60));
      });
    }
    return;
  }
  for (const std::shared_ptr<Player>& slot : slots) {
    // Set before the player handles the message, so a failure in ReceiveMessage still ends the
    // search. A slot that fails before the comparison leaves it false, and the next slot is tried.
    bool matched = false;
    trapped([&] {
      SliMP3* player = SliMP3Of(slot.get());
      if (player == nullptr) throw std::runtime_error("the slot holds no SliMP3 player");
      matched = message.CompareSource(std::string(kGatewayPrefix) + player->ExecutableFile());
      // The player is held by `slot` while it handles the message.
      if (matched) player->ReceiveMessage(message);
    });
    if (matched) return;
  }
}

void Slimp3Form::Timer1_Timer() {
  if (link_) link_->sendHeartbeat(kHeartbeatSeconds);
}

}  // namespace kvo
