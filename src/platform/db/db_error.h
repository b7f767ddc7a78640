#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kvo::db {

// A failure reported by SQLite: its result code (SQLITE_NOTADB,
// SQLITE_CANTOPEN, ...) and its message, with what was being done in front.
// A statement's failure names the database's file and SQLite's cause, never
// the statement's text (a statement of many rows is long); what the
// statement did is told by its caller on the way up (Doing).
class DbError : public std::runtime_error {
 public:
  // A failure whose message says all (opening a file, a parameter count).
  DbError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

  // A statement's failure on the database in `file`: "cannot use the
  // database FILE: CAUSE".
  static DbError OfStatement(int code, std::string file, std::string cause) {
    return DbError(code, std::move(file), std::move(cause), {});
  }

  // The same statement's failure told by what the work that failed did
  // ("write table Tracks"): "cannot write table Tracks of FILE: CAUSE". A
  // failure told so already, or that no statement made, is the same.
  DbError Doing(std::string_view doing) const {
    if (!statement_ || !doing_.empty()) return *this;
    return DbError(code_, file_, cause_, std::string(doing));
  }

  // SQLite's primary result code (the extended code masked to its low byte).
  int Code() const noexcept { return code_ & 0xff; }
  int ExtendedCode() const noexcept { return code_; }

 private:
  DbError(int code, std::string file, std::string cause, std::string doing)
      : std::runtime_error((doing.empty() ? "cannot use the database " + file : "cannot " + doing + " of " + file) +
                           ": " + cause),
        code_(code),
        statement_(true),
        file_(std::move(file)),
        cause_(std::move(cause)),
        doing_(std::move(doing)) {}

  int code_;
  bool statement_ = false;
  std::string file_;
  std::string cause_;
  std::string doing_;
};

// Runs `work`, which does one thing with the database (writes a table,
// reads one); a statement's DbError it throws goes on up told by `doing`
// ("write table Tracks", DbError::Doing). Returns what `work` returns.
template <class Work>
decltype(auto) Doing(std::string_view doing, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const DbError& error) {
    throw error.Doing(doing);
  }
}

}  // namespace kvo::db
