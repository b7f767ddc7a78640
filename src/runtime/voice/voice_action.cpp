#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/vb.h"
#include "platform/host/host_application.h"
#include "players/cdj/jukebox_link.h"
#include "players/player.h"
#include "runtime/device_commands.h"
#include "runtime/devices/device_log.h"
#include "runtime/runtime_player_context.h"
#include "runtime/script_hooks.h"
#include "runtime/voice/default_player.h"
#include "runtime/voice/voice_commands.h"
#include "runtime/xap/runtime_xap.h"

namespace kvo::runtime {
namespace {

// The commands that offer their hook, then call the player member of the
// same meaning (and name) when the hook lets them.
struct HookedCommand {
  Hook hook;
  void (Player::*member)();
};
constexpr std::array<HookedCommand, 11> kHookedCommands{{
    {Hook::AwakenPlayer, &Player::AwakenPlayer},
    {Hook::NextTrack, &Player::NextTrack},
    {Hook::PrevTrack, &Player::PrevTrack},
    {Hook::StopPlayer, &Player::StopPlayer},
    {Hook::PlayPlayer, &Player::PlayPlayer},
    {Hook::PausePlayer, &Player::PausePlayer},
    {Hook::PlayerMuteToggle, &Player::PlayerMuteToggle},
    {Hook::VolumeUp, &Player::VolumeUp},
    {Hook::VolumeDown, &Player::VolumeDown},
    {Hook::SetSpeaker1, &Player::SetSpeaker1},
    {Hook::SetSpeaker2, &Player::SetSpeaker2},
}};

constexpr std::size_t kTitleField = 6;
constexpr std::size_t kAlbumField = 5;
constexpr std::size_t kArtistField = 4;
constexpr std::size_t kPlaylistField = 0;
constexpr std::size_t kTrackRecordFields = 7;

// One statement of VRAction: a failure is logged and the next one runs.
bool Statement(RuntimeState& state, const std::function<void()>& body) {
  return TrapAndLogNumber(state, "VRAction", body);
}

// Linking up with the jukebox program's Slink-e control, and starting the
// xAP link of the SliMP3 players.
void SetUpSlinkeForVoice(RuntimeState& state) { state.PlayerContextOf().Jukebox().EnsureInitialized(); }
void StartXapLinkForVoice(RuntimeState& state) { LoadSlimp3Form(state); }

// A local, enabled jukebox or SliMP3 player in the default slot needs its link
// before it can take a command.
void StartPlayerLink(RuntimeState& state) {
  const auto is_local_default = [&](std::int16_t first) {
    return first >= 0 && first < kSlotCount && first == state.gDefaultPlayer && state.slots.gPlayerEnabled[first] &&
           state.gRemoteServer[first].empty();
  };
  if (is_local_default(state.slots.gFirstCDJ) && !state.gSlinkeInitialized) {
    SetUpSlinkeForVoice(state);
  } else if (is_local_default(state.slots.gFirstSliMP3) && !state.gXapStarted) {
    StartXapLinkForVoice(state);
  }
}

void PlayPlaylistByName(RuntimeState& state, std::string_view recognised) {
  const std::int16_t player = state.gDefaultPlayer;
  // The file is looked for before the script or the player is given it: a
  // missing one changes nothing. The load's hook, the load, its shuffle's
  // and its play's pass the slot's door in the load's turn: what is given
  // to the slot while a hook runs comes after them.
  Statement(state, [&] {
    const std::optional<PlaylistFound> found = PlaylistToLoad(
        state, player,
        PlaylistNameFromPhrase(recognised, state.gVRButtons[static_cast<int>(VoiceCommand::Playlist)]) +
            DefaultPlayer(state).PlaylistType());
    if (!found) return;
    OfferThenLoad(state, player, *found, [&state, player] {
      const std::string slot = SlotParameter(player);
      if (state.settings.gAutoShuffle) {
        Statement(state, [&] {
          OfferThenDo(
              state, player, Hook::ShufflePlaylist, slot, "ShufflePlaylist",
              [](Player& front) { front.ShufflePlaylist(); }, SlotDoor::Turn::kNext);
        });
      }
      Statement(state, [&] {
        OfferThenDo(
            state, player, Hook::PlayPlaylist, slot, "PlayPlaylist", [](Player& front) { front.PlayPlaylist(); },
            SlotDoor::Turn::kNext);
      });
    });
  });
}

// The spoken answer to "what is playing" from the status word and the
// current-track record (fields separated by Chr(0)); a player whose
// program is not running says so.
std::string StatusAnswer(const std::string& player_name, const std::string& status, const std::string& record) {
  if (status == "unloaded") return player_name + " is not running";
  if (status.empty() || record.empty()) return "Don't know";
  const std::vector<std::string> fields = Split(record, std::string_view("\0", 1));
  if (fields.size() < kTrackRecordFields) return status + " with unknown playlist";
  const std::string track =
      fields[kTitleField] + " on " + fields[kAlbumField] + " by " + fields[kArtistField];
  if (status == "playing") return "Now Playing " + track;
  if (status == "paused") return "Paused at " + track;
  return "Stopped in Playlist " + fields[kPlaylistField];
}

void SpeakStatus(RuntimeState& state) {
  std::string name;
  std::string status;
  std::string record;
  Statement(state, [&] { name = DefaultPlayer(state).Name(); });
  Statement(state, [&] { status = DefaultPlayer(state).GetPlayerStatus(); });
  if (!status.empty()) Statement(state, [&] { record = ToText(DefaultPlayer(state).GetCurrentStatus()); });
  Statement(state, [&] { state.host.Hs().speak(StatusAnswer(name, status, record)); });
}

}  // namespace

void VRAction(RuntimeState& state) noexcept {
  if (!state.host.HasHost()) return;  // after shutdown: nobody to hear or answer
  std::string recognised;
  Statement(state, [&] { recognised = state.host.Hs().LastVoiceCommand(); });
  const int n = FindVoiceCommand(state.gVRButtons, recognised);
  if (n < 0) return;
  Statement(state, [&] { StartPlayerLink(state); });
  const auto command = static_cast<VoiceCommand>(n);
  switch (command) {
    case VoiceCommand::Custom2:
      Statement(state, [&] { NotifyScript(state, Hook::custom1, SlotParameter(state.gDefaultPlayer)); });
      break;
    case VoiceCommand::Playlist:
      PlayPlaylistByName(state, recognised);
      break;
    case VoiceCommand::WhatIsPlaying:
      SpeakStatus(state);
      break;
    default: {
      const HookedCommand& hooked = kHookedCommands[static_cast<std::size_t>(n)];
      Statement(state, [&] {
        OfferThenDo(state, state.gDefaultPlayer, hooked.hook, SlotParameter(state.gDefaultPlayer),
                    HookName(hooked.hook), [member = hooked.member](Player& player) { (player.*member)(); });
      });
      break;
    }
  }
}

}  // namespace kvo::runtime
