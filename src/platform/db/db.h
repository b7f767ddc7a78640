#pragma once

// The database layer: SQLite files behind a small RAII wrapper, and the
// in-memory record sets the programs keep their work tables in.

#include "platform/db/database.h"          // IWYU pragma: export
#include "platform/db/db_error.h"          // IWYU pragma: export
#include "platform/db/fold_case.h"         // IWYU pragma: export
#include "platform/db/record_set.h"        // IWYU pragma: export
#include "platform/db/record_set_query.h"  // IWYU pragma: export
#include "platform/db/statement.h"         // IWYU pragma: export
#include "platform/db/transaction.h"       // IWYU pragma: export
#include "platform/db/value.h"             // IWYU pragma: export
