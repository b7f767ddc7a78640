#pragma once

// One program per slot: what a local slot whose kind runs a program (a
// Winamp, or the jukebox its CDJ slots share) does with the programs it finds
// of its own.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/process/descendants.h"
#include "platform/winmsg/winmsg.h"

namespace kvo {

class Player;
class PlayerLog;
class SlotPrograms;

// At a local slot's set-up, before its comeback or a load starts its
// program: the program a run before this one started for `player`'s slot
// and left running (killed while the program started) is taken as the
// slot's program when it shows its window (a Winamp's of the slot's class,
// the jukebox's, shared by the CDJ slots), and ended otherwise (it is still
// starting: its window would come beside the one the slot's next load
// starts); one line says which. Nothing when there is none, nor for a kind
// that runs no program of its own.
void MeetProgramLeftBehind(SlotPrograms& programs, const winmsg::Desktop& desktop, std::int16_t slot,
                           Player& player, PlayerLog& log);

// A window of the slot's class was `found`: when the class has more than
// one, the slot keeps the one its own program (`own`) shows, else the one
// found, and the program of each other one is ended (asked to end; a window
// whose program is not known is asked to close), with one line each.
// Answers the window kept.
winmsg::Hwnd KeepOneWindow(const winmsg::Desktop& desktop, const std::string& class_name, winmsg::Hwnd found,
                           const std::optional<process::ProcessIdentity>& own, PlayerLog& log,
                           const std::string& player_name);

}  // namespace kvo
