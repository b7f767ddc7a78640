#include "maintenance/window/abort_flag.h"

#include <csignal>

namespace kvo::maintenance {
namespace {

volatile std::sig_atomic_t g_pressed = 0;

extern "C" void OnInterrupt(int) { g_pressed = 1; }

}  // namespace

void AbortFlag::InstallSignalHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  // The button works whatever signal mask the program was started with: a
  // press that waited for it is recorded now.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
}

void AbortFlag::Press() noexcept { g_pressed = 1; }

void AbortFlag::TakePendingPresses() noexcept {
  if (g_pressed != 0) set_ = true;
}

void AbortFlag::ClearPendingPresses() noexcept { g_pressed = 0; }

}  // namespace kvo::maintenance
