#pragma once

// The gateway stand-in's xAP side: it speaks as "KCSoft.SliMP3.<instance>:
// <player>" for each simulated player, obeys the commands addressed to one of
// them, answers their queries and announces each track start.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/xap/xap_message.h"
#include "simulated_player.h"

namespace kvo::standin {

class Gateway {
 public:
  using Clock = SimulatedPlayer::Clock;
  // Broadcasts one message text.
  using Send = std::function<void(const std::string& text)>;
  // One line of the stand-in's log.
  using Log = std::function<void(const std::string& line)>;

  Gateway(std::string instance, const std::vector<std::string>& players, std::int32_t track_seconds, Send send,
          Log log);

  // The base address, "KCSoft.SliMP3.<instance>", the source of heartbeats.
  std::string Address() const;
  // A received message text. Messages not addressed to one of the players
  // are ignored.
  void Handle(const std::string& text, Clock::time_point now);
  // Starts the next track of every player whose track ended.
  void Tick(Clock::time_point now);
  // The earliest track end of all players; nullopt when none plays.
  std::optional<Clock::time_point> NextTrackEnd() const;

 private:
  struct Addressed {
    std::string address;
    SimulatedPlayer player;
  };

  void Command(Addressed& target, const xap::Message& message, Clock::time_point now);
  void Query(Addressed& target, const xap::Message& message, Clock::time_point now);
  void Reply(const Addressed& target, const std::string& section,
             const std::vector<std::pair<std::string, std::string>>& items);
  void NowPlaying(const Addressed& target);

  std::string instance_;
  std::vector<Addressed> players_;
  Send send_;
  Log log_;
};

}  // namespace kvo::standin
