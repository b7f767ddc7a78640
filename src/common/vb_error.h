#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kvo {

// An error in the automation style the system reports: a number, a source and
// a description. The log routines append the description to the line they write.
class VbError : public std::runtime_error {
 public:
  VbError(std::int32_t number, std::string description, std::string source = {})
      : std::runtime_error(description), number_(number), source_(std::move(source)) {}

  std::int32_t Number() const noexcept { return number_; }
  const std::string& Source() const noexcept { return source_; }
  std::string Description() const { return what(); }

 private:
  std::int32_t number_;
  std::string source_;
};

// The run-time error numbers the code raises.
inline constexpr std::int32_t kErrInvalidCall = 5;
inline constexpr std::int32_t kErrOverflow = 6;
inline constexpr std::int32_t kErrSubscript = 9;
inline constexpr std::int32_t kErrTypeMismatch = 13;
inline constexpr std::int32_t kErrFileNotFound = 53;
inline constexpr std::int32_t kErrObjectNotSet = 91;
inline constexpr std::int32_t kErrNoSuchMember = 438;

}  // namespace kvo
