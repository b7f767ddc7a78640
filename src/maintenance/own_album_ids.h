#pragma once

// Identifiers (CDJID) of the albums the maintenance program creates itself:
// the prefix "252E671073EC" and a 4-digit sequence number, 0001 to 9999.
// Nothing is stored besides the Albums rows: an identifier is taken once a
// row with it is saved.

#include <string>
#include <string_view>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class Logger;

inline constexpr std::string_view kOwnCDJIDPrefix = "252E671073EC";

// The next own CDJID: the greatest own sequence in use plus 1 ("0001" when
// there is none). Never one that is taken: when the greatest is 9999 (or its
// ending is not a number, which is logged), the lowest free sequence number.
// A look-up that fails is logged ("GetNextCDJID Error:") and gives the empty
// text: the caller adds no album then, and the run goes on. Throws
// RunStopped, after logging why, only when every number is taken.
std::string GetNextCDJID(Logger& log, db::Database& database);

}  // namespace kvo::maintenance
