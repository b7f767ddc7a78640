#pragma once

// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput; it
// is linked either with libFuzzer (-DKVO_FUZZ=ON, clang) or with
// corpus_main.cpp, which runs it over the files of its seed corpus.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kvo::fuzz {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// An invariant of the code under test was broken: report and abort, so that
// libFuzzer keeps the input as a crasher and the corpus replay fails.
[[noreturn]] inline void Fail(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: fuzz invariant broken: %s\n", file, line, condition);
  std::abort();
}

// Cuts the input into pieces at a separator byte, for targets that take
// several texts; missing pieces are empty.
class Pieces {
 public:
  Pieces(std::string_view input, char separator) : rest_(input), separator_(separator) {}
  std::string_view Next() {
    const std::size_t at = rest_.find(separator_);
    const std::string_view piece = rest_.substr(0, at);
    rest_ = at == std::string_view::npos ? std::string_view() : rest_.substr(at + 1);
    return piece;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
  char separator_;
};

// A private temporary folder for one process, removed at exit.
std::filesystem::path ProcessFolder(std::string_view target);

}  // namespace kvo::fuzz

#define KVO_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::kvo::fuzz::Fail(__FILE__, __LINE__, #condition))
