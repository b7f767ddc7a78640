#pragma once

// One program per slot: what a local slot whose kind runs a program (a
// Winamp) does with the programs it finds of its own.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/process/descendants.h"
#include "platform/winmsg/winmsg.h"

namespace kvo {

class PlayerLog;
class SlotPrograms;

// At the slot's set-up, before it looks for its window: the program a run
// before this one started for the slot and left running (killed while the
// program started) is taken as the slot's program when it shows a window
// of the slot's class `class_name`, and ended otherwise (it is still
// starting: its window would come beside the one the slot's next load
// starts); one line says which. Nothing when there is none.
void MeetProgramLeftBehind(SlotPrograms& programs, const winmsg::Desktop& desktop, std::int16_t slot,
                           const std::string& class_name, PlayerLog& log, const std::string& player_name);

// A window of the slot's class was `found`: when the class has more than
// one, the slot keeps the one its own program (`own`) shows, else the one
// found, and the program of each other one is ended (asked to end; a window
// whose program is not known is asked to close), with one line each.
// Answers the window kept.
winmsg::Hwnd KeepOneWindow(const winmsg::Desktop& desktop, const std::string& class_name, winmsg::Hwnd found,
                           const std::optional<process::ProcessIdentity>& own, PlayerLog& log,
                           const std::string& player_name);

}  // namespace kvo
