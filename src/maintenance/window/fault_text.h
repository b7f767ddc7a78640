#pragma once

// How a failure is told to the person who runs the program. A fault of the
// house they can mend (a setting, a music file or folder, a playlist folder,
// the library database) is told by what it names and what to do about it;
// any other failure is the program's own, told as the handler of the
// procedure that met it logs it (its message, the failing statement's number
// and the error's text).

#include <optional>
#include <stdexcept>
#include <string>

namespace kvo::maintenance {

// A fault of the house whose text says what is wrong, what it names (the
// setting with its file, the file, the table), and what to do.
class HouseFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a user finds the database as it was: said with the failures that may
// leave it unusable.
inline constexpr std::string_view kDatedCopies =
    "the dated copies the runs made of the database (its name, then \"_Copy Dated_\" and a date) lie beside it";

// The text a fault of the house is told by: a HouseFault's; a database
// failure's (db::DbError) with what to do; a failure of the system on a file
// or folder (std::system_error, std::filesystem::filesystem_error) as what
// could not be done to which path, why, and what to do. Nothing for a
// failure of the program's own.
std::optional<std::string> FaultText(const std::exception& failure);

// Why a file or folder could not be read or written, to be told inside a
// sentence that names it: the system's reason ("Permission denied") with what
// to do, else the failure's text.
std::string FaultCause(const std::exception& failure);

}  // namespace kvo::maintenance
