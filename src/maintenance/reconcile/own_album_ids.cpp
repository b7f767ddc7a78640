/*
 * Finds a free identifier for an own album by reading those in use into an ordered set and
 * counting on from the greatest. Next only looks at the set: unless the identifier it gave is
 * passed to Add, the following call gives the same one again. GetNextCDJID reads afresh for a
 * single answer and turns a failed read into the empty text.
 */
#include "maintenance/reconcile/own_album_ids.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "common/text.h"
#include "common/vb.h"
#include "maintenance/window/logger.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

// Zero padding keeps the ending four characters wide, the length Read asks for, and makes text
// order agree with number order: 0009 sorts before 0010.
std::string Sequence(int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return std::string(kOwnCDJIDPrefix) + digits;
}

}  // namespace

std::string GetNextCDJID(Logger& log, db::Database& database) {
  const std::optional<OwnCDJIDs> ids = OwnCDJIDs::Read(log, database);
  return ids ? ids->Next(log) : std::string();
}

std::optional<OwnCDJIDs> OwnCDJIDs::Read(Logger& log, db::Database& database) {
  // Every own CDJID: the rows whose CDJID without its last four characters is
  // the prefix (compared without case, as the database compares text).
  OwnCDJIDs ids;
  try {
    db::Statement query = database.Prepare(
        "SELECT CDJID FROM Albums WHERE length(CDJID) = ? AND substr(CDJID, 1, ?) = ? COLLATE NOCASE");
    query.BindAll(static_cast<int>(kOwnCDJIDPrefix.size() + 4), static_cast<int>(kOwnCDJIDPrefix.size()),
                  kOwnCDJIDPrefix);
    while (query.Step()) ids.taken_.insert(query.GetText(0));
  } catch (const std::exception& error) {
    log.LogFailure("GetNextCDJID Error:", 10, error);
    return std::nullopt;
  }
  return ids;
}

std::string OwnCDJIDs::Next(Logger& log) const {
  if (taken_.empty()) return Sequence(1);
  const std::string& greatest = *taken_.rbegin();
  const std::string ending = greatest.substr(greatest.size() - 4);
  if (IsNumeric(ending)) {
    const double next = ToDouble(Variant(ending)) + 1;
    // An ending of 0041 gives 0042. After 9999 the sum 10000 is out of range, and the search for a
    // gap below takes over.
    if (next >= 1 && next <= 9999 && next == static_cast<int>(next)) {
      const std::string candidate = Sequence(static_cast<int>(next));
      if (!taken_.contains(candidate)) return candidate;
    }
  } else {
    log.LogNote("kvoMusic", "Spinner Refresh detected album sequence number without a numeric ending " + greatest);
    const std::string candidate = Sequence(9001);
    if (!taken_.contains(candidate)) return candidate;
  }
  // Past the end of the sequence: the lowest number still free.
  for (int number = 1; number <= 9999; ++number) {
    const std::string candidate = Sequence(number);
    if (!taken_.contains(candidate)) return candidate;
  }
  const std::string why = "every own album sequence number from 0001 to 9999 is taken: no album of the library's own can be added";
  log.LogMessage("kvoMusic", why);
  throw RunStopped(why);
}

}  // namespace kvo::maintenance
