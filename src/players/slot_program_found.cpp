/*
 * Settles which running program belongs to a slot when one is already there. MeetProgramLeftBehind
 * picks a key and a set of windows by the player's kind, asks SlotPrograms for the program left
 * under that key, and takes or ends it by whether one of those windows is its own. KeepOneWindow
 * works from the windows of one class: it chooses one and ends what shows the others.
 */
#include "players/slot_program_found.h"

#include <csignal>
#include <vector>

#include "players/basic_player.h"
#include "players/cdj/jukebox_host.h"
#include "players/player_log.h"
#include "players/slot_programs.h"
#include "players/winamp/winamp_format.h"

namespace kvo {
namespace {

// Compares each class name in full, so that a window FindWindowsLike matched only in part is
// neither kept nor closed.
std::vector<winmsg::Hwnd> WindowsOfClass(const winmsg::Desktop& desktop, const std::string& class_name) {
  std::vector<winmsg::Hwnd> windows;
  for (const winmsg::Hwnd window : desktop.FindWindowsLike(class_name)) {
    if (desktop.ClassName(window) == class_name) windows.push_back(window);
  }
  return windows;
}

}  // namespace

void MeetProgramLeftBehind(SlotPrograms& programs, const winmsg::Desktop& desktop, std::int16_t slot,
                           Player& player, PlayerLog& log) {
  const BasicPlayer* kind = player.Kind();
  if (kind == nullptr) return;
  // The program kept for the slot and the windows it shows.
  std::int16_t key = slot;
  std::vector<winmsg::Hwnd> windows;
  if (kind->Type() == PlayerType::Winamp) {
    windows = WindowsOfClass(desktop, winamp::WinampClassName(slot));
  } else if (kind->Type() == PlayerType::CDJ) {
    // The CDJ slots share one entry under this key, so once one of them has taken or ended the
    // program, the next finds nothing left.
    key = kJukeboxProgram;
    windows = desktop.FindWindowsLike(cdj::kJukeboxWindowClassPrefix, cdj::kJukeboxWindowTitle);
  } else {
    return;
  }
  const std::optional<process::ProcessIdentity> left = programs.LeftBehind(key);
  if (!left) return;
  const std::string process = "process " + std::to_string(left->pid);
  for (const winmsg::Hwnd window : windows) {
    // The take comes second because it changes the records. When it refuses, the program falls
    // through to EndLeftBehind.
    if (desktop.ProgramOf(window) == left->pid && programs.TakeLeftBehind(key)) {
      log.WriteLog("kvoMusic", player.Name() + ": its program from the run before (" + process +
                                   ") plays on in window " + std::to_string(window) + "; the slot takes it");
      return;
    }
  }
  if (programs.EndLeftBehind(key)) {
    log.WriteLog("kvoMusic", player.Name() + ": its program from the run before (" + process +
                                 ") had not shown its window; it is ended, and the slot's next load starts one");
  }
}

winmsg::Hwnd KeepOneWindow(const winmsg::Desktop& desktop, const std::string& class_name, winmsg::Hwnd found,
                           const std::optional<process::ProcessIdentity>& own, PlayerLog& log,
                           const std::string& player_name) {
  const std::vector<winmsg::Hwnd> windows = WindowsOfClass(desktop, class_name);
  if (windows.size() < 2) return found;
  std::vector<std::pair<winmsg::Hwnd, std::optional<int>>> shown;
  winmsg::Hwnd kept = found;
  for (const winmsg::Hwnd window : windows) {
    shown.emplace_back(window, desktop.ProgramOf(window));
    if (own && shown.back().second == own->pid) kept = window;
  }
  // Windows of the kept window's program must be passed over, since ending that program would
  // close the kept one too. With `own` 50 and windows A (50), B (50) and C (70), B is kept as the
  // last match, A is left alone and the program of C is ended.
  std::optional<int> kept_program;
  for (const auto& [window, program] : shown) {
    if (window == kept) kept_program = program;
  }
  for (const auto& [window, program] : shown) {
    if (window == kept || (program && program == kept_program)) continue;
    const std::string about = player_name + ": window " + std::to_string(window) + " is a second one of its class " +
                              class_name + " (the slot keeps window " + std::to_string(kept) + "); ";
    const std::optional<process::ProcessIdentity> identity =
        program ? process::IdentityOf(*program) : std::optional<process::ProcessIdentity>();
    if (identity && process::SignalProcess(*identity, SIGTERM)) {
      log.WriteLog("kvoMusic", about + "its program (process " + std::to_string(identity->pid) + ") is ended");
    } else {
      desktop.PostMessage(window, winmsg::kWmClose, 0, 0);
      log.WriteLog("kvoMusic", about + "it is asked to close");
    }
  }
  return kept;
}

}  // namespace kvo
