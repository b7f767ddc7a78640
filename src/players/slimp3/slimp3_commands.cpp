// The SliMP3 player's commands: each is one or two xAP messages to the
// player's gateway; what they cause arrives later as messages.

#include <stdexcept>

#include "common/path_text.h"
#include "common/text.h"
#include "players/slimp3/slimp3_form.h"
#include "players/slimp3/slimp3_player.h"

namespace kvo {
namespace {

// The message classes that most commands share; SendXap takes the class first, then the section's
// name and its body.
constexpr const char* kTransport = "xAP-Audio.Transport";
constexpr const char* kPlaylist = "xAP-Audio.Playlist";

}  // namespace

// Two separate traps, so the query for the current info is tried even when starting xAP failed.
void SliMP3::LoadPlayer() {
  Trapped(Name() + " LoadPlayer", [&] { EnsureXapStarted(); });
  Trapped(Name() + " LoadPlayer", [&] { QueryCurrentInfo(false); });
}

// Once the name is accepted, each step has a trap of its own: a failed one is trapped and the next
// still runs. The order matters: xAP is started before the first message, and the recordset is
// created before the tracks are asked for, as the answer arrives later.
void SliMP3::LoadPlaylist(const std::string& sPlaylistName) {
  if (Refuses("LoadPlaylist")) return;
  const std::string trap = Name() + " LoadPlaylist";
  // The trap keeps the exception from leaving this method, so the flag is what tells the code
  // after it that the name was refused.
  bool safe = false;
  Trapped(trap, [&] {
    if (!IsSafePathName(sPlaylistName)) {
      throw std::invalid_argument("the playlist name \"" + sPlaylistName + "\" is not a file name");
    }
    safe = true;
  });
  if (!safe) return;
  Trapped(trap, [&] { EnsureXapStarted(); });
  Trapped(trap, [&] {
    // The folder setting and the name are joined as they are, so the setting has to bring its own
    // trailing separator.
    SendXap(kPlaylist, "Playlist.Track", "Command=Play,Track=" + services_.settings.PlaylistPath2 + sPlaylistName);
  });
  Trapped(trap, [&] { CreatePlaylistRecordset(); });
  Trapped(trap, [&] { SendXap("xAP-Audio.Query", "Playlist.Query", "Query=Tracks"); });
  // Takes the type's text out wherever it occurs, not just at the end: with a type of ".m3u",
  // "rock.m3u" becomes "rock".
  Trapped(trap, [&] { playlist_name_ = ReplaceAll(sPlaylistName, PlaylistType(), ""); });
}

// Shared by the three add commands: `member` names the command for the refusal and the trap, and
// `position` goes into the message unchanged. A throw for the file name leaves the trapped step
// before anything is sent.
void SliMP3::PlaylistAdd(const char* member, const std::string& filename, const char* position) {
  if (Refuses(member)) return;
  Trapped(Name() + " " + member, [&] {
    // The body's "," and "=" would cut the file's path.
    if (filename.find_first_of(",=") != std::string::npos) {
      throw std::invalid_argument("the file \"" + filename + "\" holds \",\" or \"=\"");
    }
    SendXap(kPlaylist, "Playlist.Edit", "Edit=Add,Track=" + filename + ",Position=" + position);
  });
}

Variant SliMP3::PlaylistAddTop(const std::string& filename) {
  PlaylistAdd("PlaylistAddTop", filename, "Top");
  return {};
}

Variant SliMP3::PlaylistAddBottom(const std::string& filename) {
  PlaylistAdd("PlaylistAddBottom", filename, "Bottom");
  return {};
}

Variant SliMP3::PlaylistAddNext(const std::string& filename) {
  PlaylistAdd("PlaylistAddNext", filename, "Next");
  return {};
}

void SliMP3::PlayPlaylistItem(std::int16_t iPlaylistIndex) {
  if (Refuses("PlayPlaylistItem")) return;
  Trapped(Name() + " PlayPlaylistItem", [&] {
    // The gateway is given a zero-based index: item 5 is sent as 4, and 1, 0 or a negative item as
    // 0. The subtraction is done in int, so the smallest 16-bit value does not wrap.
    const int item = std::max(0, iPlaylistIndex - 1);
    SendXap(kPlaylist, "Playlist.Track", "Command=Index,Track=" + std::to_string(item));
  });
}

void SliMP3::ClearPlaylist() {
  if (!Refuses("ClearPlaylist")) SendXap(kPlaylist, "Playlist.Edit", "Edit=Clear");
}
void SliMP3::PlayPlayer() {
  if (!Refuses("PlayPlayer")) SendXap(kTransport, "Audio.Transport", "Command=play");
}
void SliMP3::PausePlayer() {
  if (!Refuses("PausePlayer")) SendXap(kTransport, "Audio.Transport", "Command=pause");
}
// Sends the same pause message as PausePlayer and leaves the volume alone.
void SliMP3::PlayerMuteToggle() {
  if (!Refuses("PlayerMuteToggle")) SendXap(kTransport, "Audio.Transport", "Command=pause");
}
void SliMP3::StopPlayer() {
  if (!Refuses("StopPlayer")) SendXap(kTransport, "Audio.Transport", "Command=stop");
}
void SliMP3::PrevTrack() {
  if (!Refuses("PrevTrack")) SendXap(kTransport, "Audio.Transport", "Command=prev");
}
void SliMP3::NextTrack() {
  if (!Refuses("NextTrack")) SendXap(kTransport, "Audio.Transport", "Command=next");
}
// Sends a fixed value and keeps no state here, so a second call repeats the request and does not
// switch looping off; ShufflePlaylist works the same way.
void SliMP3::LoopPlaylist() {
  if (!Refuses("LoopPlaylist")) SendXap(kPlaylist, "Playlist.Repeat", "Repeat=Playlist");
}
void SliMP3::ShufflePlaylist() {
  if (!Refuses("ShufflePlaylist")) SendXap(kPlaylist, "Playlist.Shuffle", "Shuffle=On");
}
// The section's name is "SliPM3.Transport", as the gateway knows it.
void SliMP3::AwakenPlayer() {
  if (!Refuses("AwakenPlayer")) SendXap("SliMP3.Transport", "SliPM3.Transport", "Command=on");
}
void SliMP3::SleepPlayer() {
  if (!Refuses("SleepPlayer")) SendXap("SliMP3.Transport", "SliPM3.Transport", "Command=off");
}

// The change is relative, so the new level is not known here; the query after it asks the gateway
// for the volume, and has to follow the change to ask about the new one.
void SliMP3::VolumeUp() {
  if (Refuses("VolumeUp")) return;
  SendXap("xAP-Audio.Audio", "Audio.Mixer", "Volume=+10");
  SendXap("xAP-Audio.Query", "Audio.Query", "Query=volume");
}

void SliMP3::VolumeDown() {
  if (Refuses("VolumeDown")) return;
  SendXap("xAP-Audio.Audio", "Audio.Mixer", "Volume=-10");
  SendXap("xAP-Audio.Query", "Audio.Query", "Query=volume");
}

// Only reads the flag; no message is sent to find out whether the gateway still answers.
std::optional<std::string> SliMP3::ProgramGone() {
  if (!gateway_gone_) return std::nullopt;
  return "its gateway is gone";
}

}  // namespace kvo
