/*
 * Serves a player's requests in a program without a host: waits merely sleep, programs are started
 * directly, and a slot's window or ordinal is looked up on demand. Slot programs go through
 * `slot_programs`, which FindSlotWindow and MeetProgramLeftBehind consult later. The slot table
 * may be missing, so each use of it tests for null first.
 */
#include "players/player_services.h"

#include <thread>

#include "common/text.h"
#include "platform/process/child_process.h"
#include "players/slot_program_found.h"
#include "players/slot_table.h"
#include "players/winamp/winamp_format.h"

namespace kvo {

const std::string& PlayerSettings::PlaylistFolder(const Player& player) const {
  return EqualsNoCase(player.PlaylistType(), ".m3u") ? PlaylistPath2 : PlaylistPath;
}

const winmsg::Desktop& WindowsFolder::Get() {
  // When Default throws, `desktop_` stays empty, so the next call tries again.
  if (!desktop_) desktop_.emplace(winmsg::Desktop::Default());
  return *desktop_;
}

void StandalonePlayerHost::WaitDispatching(std::int32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void StandalonePlayerHost::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  // The handle is dropped: the program runs on by itself.
  process::ChildProcess::Start(program, arguments);
}

bool StandalonePlayerHost::StartSlotProgram(std::int16_t slot, const std::string& program,
                                            const std::vector<std::string>& arguments) {
  return slot_programs.Start(slot, program, arguments);
}

winmsg::Hwnd StandalonePlayerHost::FindSlotWindow(std::int16_t slot) {
  const std::string class_name = winamp::WinampClassName(slot);
  const winmsg::Hwnd found = windows.Get().FindWindow(class_name);
  if (found == 0) return 0;
  // Without a table or a player in the slot, the window class name stands in for the player's
  // name.
  const Player* player = slot_table != nullptr ? slot_table->Find(slot) : nullptr;
  return KeepOneWindow(windows.Get(), class_name, found, slot_programs.ProgramOf(slot), *this,
                       player != nullptr ? player->Name() : class_name);
}

void StandalonePlayerHost::MeetProgramLeftBehind(std::int16_t slot) {
  if (Player* player = slot_table != nullptr ? slot_table->Find(slot) : nullptr) {
    // The `kvo::` is needed: unqualified, the name would find this member and hide the free
    // function.
    kvo::MeetProgramLeftBehind(slot_programs, windows.Get(), slot, *player, *this);
  }
}

std::int32_t StandalonePlayerHost::OrdinalInKind(PlayerType type, std::int16_t slot) {
  // With a kind's first slot at 3, slot 5 answers 2.
  return slot_table != nullptr ? slot - slot_table->FirstSlot(static_cast<int>(type)) : slot;
}

}  // namespace kvo
