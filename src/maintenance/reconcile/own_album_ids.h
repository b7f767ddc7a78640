#pragma once

// Identifiers (CDJID) of the albums the maintenance program creates itself:
// the prefix "252E671073EC" and a 4-digit sequence number, 0001 to 9999.
// Nothing is stored besides the Albums rows: an identifier is taken once a
// row with it is saved.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/text.h"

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

// The own CDJIDs of the Albums table, read once, for a walk that adds many
// own albums: Next() answers what GetNextCDJID would answer with the albums
// added so far (each added through Add) without reading the table again.
class OwnCDJIDs {
 public:
  // Nothing when the Albums table cannot be read (logged "GetNextCDJID Error:").
  static std::optional<OwnCDJIDs> Read(Logger& log, db::Database& database);
  // Throws RunStopped, after logging why, when every number is taken.
  std::string Next(Logger& log) const;
  void Add(std::string cdjid) { taken_.insert(std::move(cdjid)); }

 private:
  std::set<std::string, LessNoCase> taken_;  // letter case ignored, as the database compares text
};

}  // namespace kvo::maintenance
