#include "platform/process/program_keeper.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/process/child_process.h"
#include "platform/process/descendants.h"

namespace kvo::process {
namespace {

// The keeper's descriptor on which it tells the end of its program.
constexpr int kTellDescriptor = 3;
// How often the keeper, ending, looks for the programs that came below it
// since it looked last (a program is not told when it gets a new parent).
constexpr std::chrono::milliseconds kLookAgain{10};

// A function of this code, whose address tells the file it was loaded from.
void ThisCode() noexcept {}

// Tells the end of the program, once: nobody listens afterwards.
void Tell(int exit_code) noexcept {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d\n", exit_code);
  WriteAll(kTellDescriptor, std::string_view(text, static_cast<std::size_t>(length)));
  ::close(kTellDescriptor);
}

// Collects the programs below the keeper that have ended (its children: its
// program, and those that came to it), telling the end of its program. False
// once it has no child left: then nothing is below it (a program below it
// whose parent ended has come to it).
bool CollectEnded(pid_t program) noexcept {
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended == program) Tell(ExitCodeOf(status));
    if (ended > 0 || (ended < 0 && errno == EINTR)) continue;
    return !(ended < 0 && errno == ECHILD);
  }
}

// Asked to end: asks every program below to end, those that come below
// meanwhile too, kills those left once the grace is over, and returns when
// none is left.
void EndEveryProgram(pid_t program, std::chrono::milliseconds grace) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  std::set<ProcessIdentity> asked;
  sigset_t child_ended;
  sigemptyset(&child_ended);
  sigaddset(&child_ended, SIGCHLD);
  while (CollectEnded(program)) {
    const auto now = std::chrono::steady_clock::now();
    const bool late = now >= deadline;
    for (const ProcessIdentity& below : Descendants(::getpid())) {
      if (late) {
        SignalProcess(below, SIGKILL);
      } else if (asked.insert(below).second) {
        SignalProcess(below, SIGTERM);
      }
    }
    const auto wait = late ? std::chrono::nanoseconds(kLookAgain)
                           : std::min<std::chrono::nanoseconds>(kLookAgain, deadline - now);
    const timespec until{0, static_cast<long>(wait.count())};
    ::sigtimedwait(&child_ended, nullptr, &until);
  }
}

}  // namespace

int RunProgramKeeper(int argc, char** argv) noexcept {
  std::uint32_t grace_ms = 0;
  const std::string_view grace_text = argc >= 3 ? argv[1] : "";
  const char* const grace_end = grace_text.data() + grace_text.size();
  const auto [grace_read_to, grace_error] = std::from_chars(grace_text.data(), grace_end, grace_ms);
  if (argc < 3 || grace_error != std::errc() || grace_read_to != grace_end) {
    std::fprintf(stderr, "usage: %s GRACE_MS PROGRAM [ARGUMENT...]\n", kProgramKeeper);
    return 2;
  }
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::fprintf(stderr, "%s: cannot keep the programs of %s: %s\n", kProgramKeeper, argv[2], std::strerror(errno));
    Tell(127);
    return 127;
  }
  // Nobody may listen to what it tells.
  ::signal(SIGPIPE, SIG_IGN);
  // The signals it waits for, blocked: its program starts with none blocked.
  sigset_t waited;
  sigemptyset(&waited);
  for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&waited, signal);
  ::sigprocmask(SIG_BLOCK, &waited, nullptr);
  pid_t program = -1;
  try {
    program = StartUnwatched(argv[2], std::vector<std::string>(argv + 3, argv + argc), ChildProcess::Options{});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", kProgramKeeper, error.what());
    Tell(127);
    return 127;
  }
  // Its program holds our standard input and output now: ours are let go
  // of, so that a reader of its output sees the end when it and the
  // programs it left are done with it.
  const FileDescriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
  ::dup2(nothing.Get(), STDIN_FILENO);
  ::dup2(nothing.Get(), STDOUT_FILENO);
  while (CollectEnded(program)) {
    siginfo_t info{};
    const int signal = ::sigwaitinfo(&waited, &info);
    if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) {
      EndEveryProgram(program, std::chrono::milliseconds(grace_ms));
      break;
    }
  }
  return 0;
}

std::filesystem::path ProgramKeeperBesideThisCode() {
  Dl_info info{};
  const void* const code = reinterpret_cast<const void*>(&ThisCode);
  // A shared library is named by its path as loaded; the program itself by
  // its first argument, which may be relative: /proc says where it is.
  std::filesystem::path module;
  if (::dladdr(code, &info) != 0 && info.dli_fname != nullptr) module = info.dli_fname;
  if (!module.is_absolute()) module = std::filesystem::read_symlink("/proc/self/exe");
  return module.parent_path() / kProgramKeeper;
}

KeptProgram::KeptProgram(std::shared_ptr<ChildProcess> keeper, FileDescriptor told) noexcept
    : keeper_(std::move(keeper)), told_(std::move(told)) {}

KeptProgram KeptProgram::Start(const std::string& program, const std::vector<std::string>& arguments,
                               const Options& options) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  FileDescriptor told(ends[0]);
  const FileDescriptor tell(ends[1]);  // the keeper's, closed here once it holds it
  ChildProcess::Options start;
  start.own_process_group = true;
  start.standard_input = options.standard_input;
  start.standard_output = options.standard_output;
  start.descriptor_3 = tell.Get();
  std::vector<std::string> keeper_arguments{std::to_string(options.grace.count()), program};
  keeper_arguments.insert(keeper_arguments.end(), arguments.begin(), arguments.end());
  auto keeper = std::make_shared<ChildProcess>(ChildProcess::Start(options.keeper.string(), keeper_arguments, start));
  return KeptProgram(std::move(keeper), std::move(told));
}

int KeptProgram::Wait() {
  if (exit_code_) return *exit_code_;
  std::string told;
  ReadAll(told_.Get(), told, 16);
  told_.Close();
  int exit_code = -1;
  const char* const end = told.data() + told.size();
  if (!told.empty() && told.back() == '\n' && std::from_chars(told.data(), end - 1, exit_code).ptr == end - 1) {
    exit_code_ = exit_code;
  } else {
    exit_code_ = keeper_->Wait();
  }
  return *exit_code_;
}

}  // namespace kvo::process
