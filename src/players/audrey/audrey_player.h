#pragma once

#include <memory>
#include <string>

#include "players/basic_player.h"

namespace kvo {

class PlayerLog;
struct PlayerServices;

namespace audrey {
class AudreyPlugin;
}

// The Audrey appliance player (type 1): the transport and playlist members
// become calls of the sibling plug-in on the appliance named after the
// player's Name. The sibling is looked up once, at construction; without it
// every command does nothing and GetCurrentVolume answers empty text. A
// failing sibling call reaches the caller. Always local; reports no status.
// Lacks the five status setters and SetVolume.
class AudreyPlayer final : public WithJukeboxCommands<BasicPlayer> {
 public:
  // Throws what the lookup of the sibling throws.
  explicit AudreyPlayer(const PlayerServices& services);
  ~AudreyPlayer() override;

  // The sibling's volume text, unchanged.
  std::string GetCurrentVolume() override;
  // Clears the appliance's playlist, then loads the file. A name that would
  // leave the playlist folder is refused with one log line.
  void LoadPlaylist(const std::string& sPlaylistFilename) override;
  // Refuses such a name in the same way.
  void SavePlaylist(const std::string& sPlaylistFilename) override;
  void ClearPlaylist() override;
  void PrevTrack() override { Transport("prev"); }
  void NextTrack() override { Transport("next"); }
  void PlayPlayer() override { Transport("play"); }
  void PausePlayer() override { Transport("pause"); }
  void StopPlayer() override { Transport("stop"); }

 private:
  void Transport(const char* action);

  PlayerLog& log_;
  std::shared_ptr<audrey::AudreyPlugin> sibling_;
};

}  // namespace kvo
