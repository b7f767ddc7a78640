#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/event_loop.h"
#include "common/file_descriptor.h"
#include "support/eventually.h"

namespace kvo::process {
namespace {

// What /proc says of a running program: its name, and whether it ignores
// SIGTERM.
std::string ProgramName(pid_t pid) {
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
  return name;
}
bool IgnoresTerm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigIgn:")) return ((std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
  }
  return false;
}

// A descriptor of ours without close-on-exec (a pipe's write end, as a
// library might leave one) does not reach the program: closing our end is
// the end of the pipe for its reader at once, while the program still runs.
TEST(ChildProcessTest, StartsWithOnlyTheStandardDescriptors) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);  // deliberately without O_CLOEXEC
  const FileDescriptor read_end(ends[0]);
  FileDescriptor write_end(ends[1]);
  ChildProcess child = ChildProcess::Start("sleep", {"5"});
  write_end.Close();
  pollfd reader{read_end.Get(), POLLIN, 0};
  ASSERT_EQ(::poll(&reader, 1, 3000), 1) << "the program holds the pipe's write end";
  char byte = 0;
  EXPECT_EQ(::read(read_end.Get(), &byte, 1), 0);
  EXPECT_TRUE(child.Running());
  child.Terminate();
  EXPECT_EQ(child.Wait(), 128 + SIGTERM);
}

// Ending a program: one that ends when asked is not killed; one that ignores
// the request is killed once the grace time is over; an ended one is left.
TEST(ChildProcessTest, EndAsksThenKills) {
  using namespace std::chrono_literals;
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    bool (*ready)(ChildProcess& child);  // the shell has got where the case asks
  };
  const Case cases[] = {
      {{"-c", "exec sleep 30"}, 128 + SIGTERM, [](ChildProcess& child) { return ProgramName(child.Id()) == "sleep"; }},
      {{"-c", "trap '' TERM; exec sleep 30"}, 128 + SIGKILL, [](ChildProcess& child) { return ProgramName(child.Id()) == "sleep" && IgnoresTerm(child.Id()); }},
      {{"-c", "exit 7"}, 7, [](ChildProcess& child) { return !child.Running(); }},
  };
  for (const Case& c : cases) {
    ChildProcess child = ChildProcess::Start("sh", c.arguments);
    ASSERT_TRUE(test::Eventually([&] { return c.ready(child); }, 5s)) << c.arguments[1];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(child.End(300ms), c.exit_code) << c.arguments[1];
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.arguments[1];
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(::kill(child.Id(), 0), -1) << "collected: no such process";
  }
}

// A program is collected as soon as it ends, whether its handle was dropped
// or is held and never asked: it does not stay behind as a zombie (whose
// /proc entry stays until it is collected), and the held handle still gives
// its exit code.
TEST(ChildProcessTest, AnEndedProgramIsCollectedWithoutBeingAsked) {
  using namespace std::chrono_literals;
  const pid_t dropped = ChildProcess::Start("sh", {"-c", "exit 3"}).Id();
  ChildProcess held = ChildProcess::Start("sh", {"-c", "exit 4"});
  for (const pid_t pid : {dropped, held.Id()}) {
    const std::filesystem::path entry = "/proc/" + std::to_string(pid);
    EXPECT_TRUE(test::Eventually([&] { return !std::filesystem::exists(entry); }, 10s)) << pid << " lingers";
  }
  EXPECT_EQ(held.ExitCode(), std::optional<int>(4));
  EXPECT_FALSE(held.Running());
  EXPECT_EQ(held.Wait(), 4);
}

// The watcher posts a program's end to the loop of each watch still
// watching, once, while nobody asks the handle: a watch dropped before the
// end hears nothing, and one made after the end hears it at once.
TEST(ChildProcessTest, AnEndIsPostedToTheLoopOfEachWatchStillWatching) {
  using namespace std::chrono_literals;
  EventLoop loop;
  ChildProcess program = ChildProcess::Start("sleep", {"30"});
  int kept = 0;
  int dropped = 0;
  int late = 0;
  const EndWatch kept_watch(loop, program, [&] { ++kept; });
  std::optional<EndWatch> dropped_watch(std::in_place, loop, program, [&] { ++dropped; });
  loop.Poll();
  EXPECT_EQ(kept, 0);

  dropped_watch.reset();
  ::kill(program.Id(), SIGTERM);
  EXPECT_TRUE(test::Eventually([&] { return loop.Poll(), kept > 0; }, 10s));
  const EndWatch late_watch(loop, program, [&] { ++late; });
  loop.Poll();
  EXPECT_EQ(late, 1);
  EXPECT_TRUE(test::Throughout([&] { return loop.Poll(), kept == 1 && dropped == 0 && late == 1; }, 100ms));
  EXPECT_EQ(program.ExitCode(), std::optional<int>(128 + SIGTERM));
}

// The number of threads this process runs.
int Threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// One thread watches every program started, however many run: twenty
// programs running add no thread after the first.
TEST(ChildProcessTest, OneThreadWatchesEveryProgram) {
  using namespace std::chrono_literals;
  ChildProcess::Start("true", {}).Wait();  // the watcher runs from the first program on
  const int before = Threads();
  std::vector<ChildProcess> programs;
  for (int i = 0; i < 20; ++i) programs.push_back(ChildProcess::Start("sleep", {"30"}));
  EXPECT_EQ(Threads(), before);
  std::vector<ChildProcess*> each;
  for (ChildProcess& program : programs) each.push_back(&program);
  EndTogether(each, 1s);
  for (ChildProcess& program : programs) EXPECT_EQ(program.ExitCode(), std::optional<int>(128 + SIGTERM));
}

// A program started in a group of its own is ended with its group: what it
// started in the background ends with it. It gets the standard output given.
TEST(ChildProcessTest, AProgramOfItsOwnGroupIsEndedWithItsGroup) {
  using namespace std::chrono_literals;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const FileDescriptor read_end(ends[0]);
  FileDescriptor write_end(ends[1]);
  ChildProcess::Options options;
  options.own_process_group = true;
  options.standard_output = write_end.Get();
  ChildProcess child = ChildProcess::Start("sh", {"-c", "sleep 30 & echo $!; wait"}, options);
  write_end.Close();
  std::string line;
  char byte = 0;
  while (::read(read_end.Get(), &byte, 1) == 1 && byte != '\n') line.push_back(byte);
  ASSERT_FALSE(line.empty());
  const pid_t background = std::stoi(line);
  EXPECT_EQ(::getpgid(child.Id()), child.Id());
  EXPECT_EQ(::getpgid(background), child.Id());
  EXPECT_EQ(child.End(1s), 128 + SIGTERM);
  EXPECT_TRUE(test::Eventually([&] { return ::kill(background, 0) != 0; }, 5s)) << "the background program runs on";
}

}  // namespace
}  // namespace kvo::process

namespace kvo::process {
namespace {

// A program started held runs nothing of itself until it is let go: the
// process is there under its id, still our own image, and the program's
// first step has not run; let go, it runs under that same id.
TEST(HeldProgramTest, RunsOnlyOnceLetGoUnderTheIdItWasGiven) {
  const std::filesystem::path ran = std::filesystem::temp_directory_path() / ("kvo-held-" + std::to_string(::getpid()));
  std::filesystem::remove(ran);
  ChildProcess held = ChildProcess::StartHeld("sh", {"-c", "echo $$ > \"$0\"", ran.string()});
  EXPECT_TRUE(held.Running());
  EXPECT_EQ(ProgramName(held.Id()), ProgramName(::getpid()));
  EXPECT_FALSE(std::filesystem::exists(ran));

  held.Release();
  EXPECT_EQ(held.Wait(), 0);
  std::string id;
  std::getline(std::ifstream(ran), id);
  EXPECT_EQ(id, std::to_string(held.Id()));
  std::filesystem::remove(ran);
}

// A held program whose starter lets go of it (its handle dropped, or the
// starter ended) ends without running, and one asked to end ends at once.
TEST(HeldProgramTest, EndsUnrunWhenItsStarterGoesOrAsksItToEnd) {
  using namespace std::chrono_literals;
  const std::filesystem::path ran = std::filesystem::temp_directory_path() / ("kvo-held-" + std::to_string(::getpid()));
  std::filesystem::remove(ran);
  pid_t dropped = -1;
  {
    const ChildProcess held = ChildProcess::StartHeld("touch", {ran.string()});
    dropped = held.Id();
  }
  EXPECT_TRUE(test::Eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(dropped)); }, 10s));
  EXPECT_FALSE(std::filesystem::exists(ran));

  ChildProcess asked = ChildProcess::StartHeld("touch", {ran.string()});
  EXPECT_EQ(asked.End(5s), 128 + SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(ran));
}

// A held program that cannot run is said so: at its start when there is no
// such program, and when it is let go when the system cannot run it.
TEST(HeldProgramTest, AProgramThatCannotRunIsReported) {
  EXPECT_THROW(ChildProcess::StartHeld("kvo-no-such-program", {}), std::runtime_error);
  const std::filesystem::path text = std::filesystem::temp_directory_path() / ("kvo-text-" + std::to_string(::getpid()));
  std::ofstream(text) << "not a program\n";
  std::filesystem::permissions(text, std::filesystem::perms::owner_all);
  ChildProcess held = ChildProcess::StartHeld(text.string(), {});
  EXPECT_THROW(held.Release(), std::runtime_error);
  EXPECT_FALSE(held.Running());
  std::filesystem::remove(text);
}

}  // namespace
}  // namespace kvo::process
