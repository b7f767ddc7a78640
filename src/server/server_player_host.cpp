/*
 * Passes what players ask of their host on to the logs, the event loop or the standalone base
 * class. The loop and the set-up callback are attached after construction, so the methods that
 * need them test for them first. Program paths and arguments are converted for
 * settings.gLocalComputer before the base class starts anything.
 */
#include "server/server_player_host.h"

#include "common/cover_name.h"
#include "common/event_loop.h"
#include "common/name_cleaner.h"
#include "common/path_text.h"
#include "common/wait_n_dispatch.h"
#include "server/homeseer.h"
#include "server/server_log.h"

namespace kvo::server {

void ServerPlayerHost::WriteLog(std::string_view source, std::string_view message) { hs_.Writelog(source, message); }

void ServerPlayerHost::LogError(std::string_view message, const std::exception& error) {
  hs_.ReportError("kvoMusic", message, error.what());
}

void ServerPlayerHost::ProgramLog(std::string_view text) { log_.Log(text); }

void ServerPlayerHost::LetPendingEventsRun() {
  if (loop_ != nullptr) loop_->Poll();
}

void ServerPlayerHost::WaitDispatching(std::int32_t milliseconds) {
  // Before a loop is attached the base class does the waiting.
  if (loop_ == nullptr) return StandalonePlayerHost::WaitDispatching(milliseconds);
  CWaitNDispatch wait(loop_->SentQueue());
  wait.Wait(milliseconds);
}

void ServerPlayerHost::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  StandalonePlayerHost::StartProgram(LocalFormOfPath(program, settings.gLocalComputer), LocalForms(arguments));
}

bool ServerPlayerHost::StartSlotProgram(std::int16_t slot, const std::string& program,
                                        const std::vector<std::string>& arguments) {
  return StandalonePlayerHost::StartSlotProgram(slot, LocalFormOfPath(program, settings.gLocalComputer),
                                                LocalForms(arguments));
}

// Keeps count and order, so argument positions stay as the player gave them.
std::vector<std::string> ServerPlayerHost::LocalForms(const std::vector<std::string>& arguments) const {
  std::vector<std::string> local;
  for (const std::string& argument : arguments) local.push_back(LocalFormOfPath(argument, settings.gLocalComputer));
  return local;
}

void ServerPlayerHost::SetUpSlotAgain(std::int16_t slot) {
  if (set_up_again_) set_up_again_(slot);
}

// The kvo:: prefix is needed: the bare name would find this member and recurse without end.
std::string ServerPlayerHost::CleanUpCover(std::string_view text) { return kvo::CleanUpCover(text); }

std::string ServerPlayerHost::NoNasties(std::string_view text) { return kvo::NoNasties(text); }

}  // namespace kvo::server
