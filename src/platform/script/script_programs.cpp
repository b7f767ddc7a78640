#include "platform/script/script_programs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "common/file_descriptor.h"
#include "platform/process/child_process.h"

namespace kvo::script {
namespace {

// What a keeper is given beyond its grace, to kill and collect what is left
// below it, before it is killed itself.
constexpr std::chrono::milliseconds kKeeperEnds{500};

}  // namespace

ScriptPrograms::ScriptPrograms(std::chrono::milliseconds grace, std::filesystem::path keeper)
    : grace_(grace), keeper_(std::move(keeper)) {}

ScriptPrograms::~ScriptPrograms() = default;

process::KeptProgram ScriptPrograms::Start(const std::string& command, int standard_input, int standard_output) {
  const std::lock_guard lock(mutex_);
  if (ended_) throw std::runtime_error("the house is ending: no program starts");
  std::erase_if(keepers_, [](const std::shared_ptr<process::ChildProcess>& keeper) { return !keeper->Running(); });
  process::KeptProgram::Options options;
  options.keeper = keeper_;
  options.grace = grace_;
  options.standard_input = standard_input;
  options.standard_output = standard_output;
  process::KeptProgram program = process::KeptProgram::Start("/bin/sh", {"-c", command}, options);
  keepers_.push_back(program.Keeper());
  return program;
}

int ScriptPrograms::Execute(const std::string& command) { return Start(command, -1, -1).Wait(); }

std::FILE* ScriptPrograms::Open(const std::string& command, char mode) {
  if (mode != 'r' && mode != 'w') throw std::invalid_argument(std::string("no pipe mode ") + mode);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  FileDescriptor read_end(ends[0]);
  FileDescriptor write_end(ends[1]);
  const bool reads = mode == 'r';
  process::KeptProgram program = reads ? Start(command, -1, write_end.Get()) : Start(command, read_end.Get(), -1);
  FileDescriptor& ours = reads ? read_end : write_end;
  (reads ? write_end : read_end).Close();  // the program's end, which it holds now
  std::FILE* stream = ::fdopen(ours.Get(), reads ? "r" : "w");
  if (stream == nullptr) {
    const int error = errno;
    ours.Close();  // the end of its pipe: a reader sees the end, a writer SIGPIPE
    program.Wait();
    throw std::runtime_error(std::string("cannot open the pipe: ") + std::strerror(error));
  }
  ours.Release();  // the stream holds it
  const std::lock_guard lock(mutex_);
  pipes_.emplace(stream, std::move(program));
  return stream;
}

int ScriptPrograms::Close(std::FILE* stream) noexcept {
  std::optional<process::KeptProgram> program;
  {
    const std::lock_guard lock(mutex_);
    const auto found = pipes_.find(stream);
    if (found == pipes_.end()) return -1;
    program.emplace(std::move(found->second));
    pipes_.erase(found);
  }
  std::fclose(stream);
  return program->Wait();
}

void ScriptPrograms::EndAll() noexcept {
  std::vector<std::shared_ptr<process::ChildProcess>> keepers;
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    keepers = keepers_;
  }
  // Each keeper ends what is below it within its grace, and then itself.
  std::vector<process::ChildProcess*> each;
  for (const auto& keeper : keepers) each.push_back(keeper.get());
  process::EndTogether(each, grace_ + kKeeperEnds);
}

}  // namespace kvo::script
