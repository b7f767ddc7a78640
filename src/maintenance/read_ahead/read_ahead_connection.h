#pragma once

// Reads of the run's database file made ahead: on a thread of their own,
// through a read-only connection of that thread, while the run goes on with
// its own connection. The caller decides whether what was read still holds
// when it is taken.

#include <future>
#include <type_traits>
#include <utility>

#include "platform/db/connection_state.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

// Starts `read(reader)` on a thread of its own, `reader` being a read-only
// connection of the file of the run's connection `run`, and gives its result
// to come. While `run` has a transaction open nothing is started (the future
// is not valid): the reader would not see the rows written in it. Throws
// when the thread cannot be started.
template <typename Read>
std::future<std::invoke_result_t<Read&, db::Database&>> ReadOnOwnConnection(db::Database& run, Read read) {
  if (db::InTransaction(run)) return {};
  return std::async(std::launch::async, [path = run.Path(), read = std::move(read)]() mutable {
    db::Database reader = db::Database::Open(path, db::OpenMode::kReadOnly);
    return read(reader);
  });
}

}  // namespace kvo::maintenance
