/*
 * Supplies the fallback bodies for the members of Player that a kind may lack. Each passes its own
 * name to ThrowNoSuchMember, which throws with that name as the error's source, so whoever catches
 * it can tell which call failed. An override in a kind replaces the fallback.
 */
#include "players/player.h"

#include <string>

#include "common/vb_error.h"

namespace kvo {

void ThrowNoSuchMember(std::string_view member) {
  throw VbError(kErrNoSuchMember, "Object doesn't support this property or method", std::string(member));
}

// The name is a plain literal, not tied to the method, so a rename must change both.
void Player::SetPlayerInfo(const std::string&) { ThrowNoSuchMember("SetPlayerInfo"); }
void Player::SetPlayerStatus(const std::string&) { ThrowNoSuchMember("SetPlayerStatus"); }
void Player::SetPlaylistStatus(const std::string&) { ThrowNoSuchMember("SetPlaylistStatus"); }
void Player::SetCurrentStatus(const std::string&) { ThrowNoSuchMember("SetCurrentStatus"); }
void Player::SetCurrentVolume(const std::string&) { ThrowNoSuchMember("SetCurrentVolume"); }
void Player::SetVolume(std::int16_t) { ThrowNoSuchMember("SetVolume"); }
// These have bodies instead of being pure virtual, so a kind without a changer can still be
// instantiated.
void Player::ExplodeAlbum() { ThrowNoSuchMember("ExplodeAlbum"); }
void Player::CondenseAlbum() { ThrowNoSuchMember("CondenseAlbum"); }
void Player::PreviewPlaylist() { ThrowNoSuchMember("PreviewPlaylist"); }
void Player::AlternateChanger() { ThrowNoSuchMember("AlternateChanger"); }
void Player::OptimizeChanger() { ThrowNoSuchMember("OptimizeChanger"); }
void Player::AwakenPlayer() { ThrowNoSuchMember("AwakenPlayer"); }
void Player::SleepPlayer() { ThrowNoSuchMember("SleepPlayer"); }
void Player::PlayerMode() { ThrowNoSuchMember("PlayerMode"); }
void Player::SendXap(const std::string&, const std::string&, const std::string&) { ThrowNoSuchMember("SendXap"); }
void Player::QueryCurrentInfo(bool) { ThrowNoSuchMember("QueryCurrentInfo"); }
void Player::QueryNextTrack(const std::string&) { ThrowNoSuchMember("QueryNextTrack"); }
void Player::SlimClient() { ThrowNoSuchMember("SlimClient"); }

}  // namespace kvo
