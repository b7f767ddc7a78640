/*
 * Turns a caught exception into words for the person who runs the program. FaultText tests the
 * exception's dynamic type and hands database and filesystem errors to the matching Told, which
 * builds the sentence; an empty result tells the caller that the failure is not one the user can
 * mend. FaultCause gives a shorter reason for a sentence that already names the file. Errors of
 * the system, by either route, get their advice from WhatToDo.
 */
#include "maintenance/window/fault_text.h"

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/db/db_error.h"

namespace kvo::maintenance {
namespace {

namespace fs = std::filesystem;

// What to do about a failure of the system, by its error number; empty
// where its reason says enough.
std::string_view WhatToDo(const std::error_code& code) {
  // Error numbers have meaning only within their category: another category may use the value of
  // EACCES for something unrelated, so it gets no advice.
  if (code.category() != std::generic_category() && code.category() != std::system_category()) return {};
  switch (code.value()) {
    case EACCES:
    case EPERM: return "give the user who runs the program the right to it (its permissions, or its folder's)";
    case EROFS: return "its disk is mounted read-only: mount it writable, or name another place";
    case ENOSPC:
    case EDQUOT: return "make room on its disk and run again";
    case EIO: return "its disk failed to read or write: check the disk";
    default: return {};
  }
}

std::string WithWhatToDo(std::string text, const std::error_code& code) {
  const std::string_view todo = WhatToDo(code);
  if (!todo.empty()) text.append(": ").append(todo);
  return text;
}

// What the standard library says it could not do, told in the words of a
// library of music files and folders.
std::string_view Doing(std::string_view what) {
  // Matched by its beginning, because the library words its directory iterator failures in several
  // ways; the texts below must match whole. Anything unlisted passes through unchanged.
  if (what.starts_with("directory iterator")) return "cannot read the folder";
  if (what == "cannot create directory" || what == "cannot create directories") return "cannot make the folder";
  if (what == "cannot copy file") return "cannot copy";
  if (what == "cannot remove all") return "cannot remove";
  return what;
}

// "cannot rename A to B: Permission denied" for the library's "filesystem
// error: cannot rename: Permission denied [A] [B]".
std::string Told(const fs::filesystem_error& error) {
  std::string_view text = error.what();
  constexpr std::string_view kPrefix = "filesystem error: ";
  if (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
  const std::string reason = error.code().message();
  // The reason ends the part worth keeping: "cannot rename: Permission denied [A] [B]" is cut to
  // "cannot rename", and the bracketed paths are added again below in plain form. When the reason
  // is not found, end is npos and the whole text goes to Doing.
  const std::size_t end = text.find(": " + reason);
  std::string told(Doing(text.substr(0, end)));
  if (!error.path1().empty()) told += " " + error.path1().string();
  if (!error.path2().empty()) {
    // The first path has been appended by now, so only the beginning of the text can tell the
    // operation. An operation with a source and a target joins its paths with "to", any other with
    // "and".
    const bool onto = told.starts_with("cannot rename") || told.starts_with("cannot copy") ||
                      told.starts_with("cannot replace");
    told += (onto ? " to " : " and ") + error.path2().string();
  }
  return WithWhatToDo(told + ": " + reason, error.code());
}

// An empty result marks the error as the program's own; Logger::LogFailure then logs it with the
// procedure's message and statement number.
std::optional<std::string> Told(const db::DbError& error) {
  const std::string text = error.what();
  switch (error.Code()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return text + ": another program holds the library database; run again once it is done";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return text + ": " + std::string(kDatedCopies);
    case SQLITE_FULL:
      return text + ": make room on the library database's disk and run again (" + std::string(kDatedCopies) + ")";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return text + ": the user who runs the program must be able to write the library database and its folder";
    case SQLITE_CANTOPEN:
      return text +
             ": setting Vazodo_CDJ_DB names the library database (default: Data/kvoMusic/kvoMusic.mdb of "
             "the host folder), a file the user who runs the program can read and write";
    case SQLITE_IOERR: return text + ": the library database's disk failed to read or write: check the disk";
    case SQLITE_ERROR:
      // A table another program or an older one left out; any other error is the program's own.
      if (text.find(": no such table: ") != std::string::npos) {
        return text + ": kvohost makes the tables a library lacks when it next starts";
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> FaultText(const std::exception& failure) {
  if (const auto* fault = dynamic_cast<const HouseFault*>(&failure)) return fault->what();
  if (const auto* error = dynamic_cast<const db::DbError*>(&failure)) return Told(*error);
  // Must stand before the std::system_error test: filesystem_error derives from it, and the
  // general branch would skip the rewording that Told does with the paths.
  if (const auto* error = dynamic_cast<const fs::filesystem_error*>(&failure)) return Told(*error);
  if (const auto* error = dynamic_cast<const std::system_error*>(&failure)) {
    const std::error_category& category = error->code().category();
    // A system_error can also carry a stream's or a future's category; such a failure counts as
    // the program's own.
    if (category != std::generic_category() && category != std::system_category()) return std::nullopt;
    return WithWhatToDo(error->what(), error->code());
  }
  return std::nullopt;
}

std::string FaultCause(const std::exception& failure) {
  // A filesystem_error is caught here too, and only its code's message is used, so the paths are
  // not repeated inside the caller's sentence.
  if (const auto* error = dynamic_cast<const std::system_error*>(&failure)) {
    return WithWhatToDo(error->code().message(), error->code());
  }
  return FaultText(failure).value_or(failure.what());
}

}  // namespace kvo::maintenance
