#pragma once

#include <stdexcept>
#include <string>

namespace kvo::db {

// A failure reported by SQLite: its result code (SQLITE_NOTADB,
// SQLITE_CANTOPEN, ...) and its message, with what was being done in front.
class DbError : public std::runtime_error {
 public:
  DbError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

  // SQLite's primary result code (the extended code masked to its low byte).
  int Code() const noexcept { return code_ & 0xff; }
  int ExtendedCode() const noexcept { return code_; }

 private:
  int code_;
};

}  // namespace kvo::db
