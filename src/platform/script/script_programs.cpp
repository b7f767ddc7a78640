#include "platform/script/script_programs.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/file_descriptor.h"
#include "platform/process/child_process.h"

namespace kvo::script {
namespace {

// How often a group left in the background is looked at while it ends.
constexpr std::chrono::milliseconds kGroupLook{10};

}  // namespace

ScriptPrograms::ScriptPrograms() = default;

ScriptPrograms::~ScriptPrograms() = default;

ScriptPrograms::Program ScriptPrograms::Start(const std::string& command, int standard_input,
                                              int standard_output) {
  const std::lock_guard lock(mutex_);
  if (ended_) throw std::runtime_error("the house is ending: no program starts");
  ForgetEmptiedGroups();
  process::ChildProcess::Options options;
  options.own_process_group = true;
  options.standard_input = standard_input;
  options.standard_output = standard_output;
  running_.push_back(
      std::make_shared<process::ChildProcess>(process::ChildProcess::Start("/bin/sh", {"-c", command}, options)));
  return running_.back();
}

void ScriptPrograms::Forget(const Program& program) noexcept {
  const std::lock_guard lock(mutex_);
  std::erase(running_, program);
  // The shell led its group: a program it left running in the background
  // is still in it.
  const pid_t group = program->Id();
  if (group > 0 && ::kill(-group, 0) == 0) lingering_groups_.push_back(group);
}

void ScriptPrograms::ForgetEmptiedGroups() noexcept {
  std::erase_if(lingering_groups_, [](pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; });
}

int ScriptPrograms::Execute(const std::string& command) {
  const Program program = Start(command, -1, -1);
  const int code = program->Wait();
  Forget(program);
  return code;
}

std::FILE* ScriptPrograms::Open(const std::string& command, char mode) {
  if (mode != 'r' && mode != 'w') throw std::invalid_argument(std::string("no pipe mode ") + mode);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  FileDescriptor read_end(ends[0]);
  FileDescriptor write_end(ends[1]);
  const bool reads = mode == 'r';
  const Program program = reads ? Start(command, -1, write_end.Get()) : Start(command, read_end.Get(), -1);
  FileDescriptor& ours = reads ? read_end : write_end;
  (reads ? write_end : read_end).Close();  // the program's end, which it holds now
  std::FILE* stream = ::fdopen(ours.Get(), reads ? "r" : "w");
  if (stream == nullptr) {
    const int error = errno;
    ours.Close();  // the end of its pipe: a reader sees the end, a writer SIGPIPE
    program->Wait();
    Forget(program);
    throw std::runtime_error(std::string("cannot open the pipe: ") + std::strerror(error));
  }
  ours.Release();  // the stream holds it
  const std::lock_guard lock(mutex_);
  pipes_.emplace(stream, program);
  return stream;
}

int ScriptPrograms::Close(std::FILE* stream) noexcept {
  Program program;
  {
    const std::lock_guard lock(mutex_);
    const auto found = pipes_.find(stream);
    if (found == pipes_.end()) return -1;
    program = std::move(found->second);
    pipes_.erase(found);
  }
  std::fclose(stream);
  const int code = program->Wait();
  Forget(program);
  return code;
}

void ScriptPrograms::EndAll(std::chrono::milliseconds grace) noexcept {
  std::vector<Program> running;
  std::vector<pid_t> groups;
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    running = running_;
    ForgetEmptiedGroups();
    groups = std::exchange(lingering_groups_, {});
  }
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (const pid_t group : groups) ::kill(-group, SIGTERM);
  std::vector<process::ChildProcess*> each;
  for (const Program& program : running) each.push_back(program.get());
  process::EndTogether(each, grace);
  // The groups left in the background, given what is left of the grace.
  const auto gone = [](pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; };
  while (!std::all_of(groups.begin(), groups.end(), gone) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kGroupLook);
  }
  std::erase_if(groups, gone);
  for (const pid_t group : groups) ::kill(-group, SIGKILL);
  // Killed, they end at once (their parent, no longer us, collects them).
  const auto killed_by = std::chrono::steady_clock::now() + kGroupLook * 20;
  while (!std::all_of(groups.begin(), groups.end(), gone) && std::chrono::steady_clock::now() < killed_by) {
    std::this_thread::sleep_for(kGroupLook);
  }
}

}  // namespace kvo::script
