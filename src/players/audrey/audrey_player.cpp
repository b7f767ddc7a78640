/*
 * Turns player commands into calls on the sibling plug-in, with the slot's current name as the
 * address. The constructor fetches the sibling once, and each member tests that pointer before
 * using it. The transport commands share one path, Transport, and differ only in the action word.
 */
#include "players/audrey/audrey_player.h"

#include "platform/audrey/audrey_plugin.h"
#include "players/player_services.h"
#include "players/playlist_names.h"

namespace kvo {

AudreyPlayer::AudreyPlayer(const PlayerServices& services)
    : WithJukeboxCommands(PlayerType::Audrey, ".m3u"), log_(services.log) {
  if (services.audrey != nullptr) sibling_ = services.audrey->FindAudreyPlugin();
}

AudreyPlayer::~AudreyPlayer() = default;

std::string AudreyPlayer::GetCurrentVolume() { return sibling_ ? sibling_->AudreyVolumeStatus() : std::string(); }

void AudreyPlayer::LoadPlaylist(const std::string& sPlaylistFilename) {
  if (!sibling_ || !AcceptPlaylistName(*this, log_, "LoadPlaylist", sPlaylistFilename)) return;
  // The clear follows the name check, so a refused name leaves the appliance's playlist as it was.
  sibling_->AudreyMP3Clear(Name());
  sibling_->AudreyMP3Load(Name(), sPlaylistFilename);
}

void AudreyPlayer::SavePlaylist(const std::string& sPlaylistFilename) {
  if (!sibling_ || !AcceptPlaylistName(*this, log_, "SavePlaylist", sPlaylistFilename)) return;
  sibling_->AudreyMP3Save(Name(), sPlaylistFilename);
}

void AudreyPlayer::ClearPlaylist() {
  if (sibling_) sibling_->AudreyMP3Clear(Name());
}

void AudreyPlayer::Transport(const char* action) {
  if (sibling_) sibling_->AudreyMP3(Name(), action);
}

}  // namespace kvo
