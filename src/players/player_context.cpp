/*
 * Holds the context's defaults that need more than an inline body: sleeping, starting a program,
 * the default desktop and a dead link.
 */
#include "players/player_context.h"

#include <chrono>
#include <thread>

#include "platform/process/child_process.h"
#include "platform/winmsg/winmsg.h"

namespace kvo {

void PlayerContext::WaitDispatching(std::int32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void PlayerContext::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  // The handle is dropped: the program runs on by itself.
  process::ChildProcess::Start(program, arguments);
}

winmsg::Desktop PlayerContext::Windows() { return winmsg::Desktop::Default(); }

RemoteLink& PlayerContext::Remote() {
  // Static, so the returned reference stays valid; the link has no state, so contexts can share
  // it.
  static NoRemoteLink no_link;
  return no_link;
}

}  // namespace kvo
