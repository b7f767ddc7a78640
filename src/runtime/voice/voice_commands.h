#pragma once

// Spoken commands. The plug-in registers two host events whose voice grammar
// lists its phrases ("kvoMusic Control" for the player commands and the status
// question, "kvoMusic Playlist" for playing a browser playlist by name); the
// host runs them when it recognises a phrase, their action calls the plug-in's
// VREvent, and VRAction carries out the command on the default player, through
// the user script's hooks, answering the status question by speech.
//
// Host thread only. Every routine traps its own failures and logs them with
// source "kvoMusic" as its name directly followed by the error number
// ("VRAction438"); none throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The voice commands, numbered as the entries of gVRButtons and
// gVoiceCommandNames.
enum class VoiceCommand : std::int8_t {
  Awaken = 0,
  Next = 1,
  Previous = 2,
  Stop = 3,
  Play = 4,
  Pause = 5,
  Mute = 6,
  VolumeUp = 7,
  VolumeDown = 8,
  Speaker1 = 9,
  Speaker2 = 10,
  Custom2 = 11,
  Playlist = 12,
  WhatIsPlaying = 13,
};
inline constexpr int kVoiceCommandCount = 14;

// The host events' group, name prefix and action.
inline constexpr std::string_view kVoiceEventGroup = "kvoMusic";
inline constexpr std::string_view kVoiceEventPrefix = "kvoMusic ";
inline constexpr std::string_view kVoiceEventAction = "&hs.GetPlugins(\"kvoMusic\").VREvent()";

// Registers the playlist event (MakeVRPlaylist), then the control event with
// the non-empty phrases of every command but Playlist, in command order. An
// event is created once and afterwards only its grammar is rewritten; no
// phrase, no event. Called by every reading of the settings, after the
// browser playlist list is refilled.
void BuildVREvents(RuntimeState& state) noexcept;

// Registers the playlist event: the Playlist phrase, then the browser
// playlists of the default player's playlist type ("(play list)(jazz|rock)").
// Leaves gBrowserPlaylists filtered by that type. Nothing when the phrase is
// empty or no playlist has that type.
void MakeVRPlaylist(RuntimeState& state) noexcept;

// Creates the host event "kvoMusic " + name in group "kvoMusic" with the
// action that calls VREvent and the voice event's fields (ev_abs_time 7, misc
// 16392, misc2 9, vcmd = grammar); when the event exists and `update` is
// true, only its grammar is replaced.
void makeVREvent(RuntimeState& state, std::string_view name, std::string_view grammar, bool update) noexcept;

// Carries out the host's last recognised phrase on the default player.
void VRAction(RuntimeState& state) noexcept;

// The command whose phrase occurs in the recognised text (letter case
// ignored); -1 when none does. Empty phrases are never offered. When several
// phrases occur, the longest one wins (ties: the lower command number), so
// that a phrase holding another ("play list" holds "play", "what is playing"
// holds "play") stays reachable.
int FindVoiceCommand(const std::vector<std::string>& phrases, std::string_view recognised);

// The playlist name of a recognised Playlist command: the text with every
// occurrence of the phrase removed (letter case ignored) and the blanks at
// both ends trimmed.
std::string PlaylistNameFromPhrase(std::string_view recognised, std::string_view phrase);

}  // namespace kvo::runtime
