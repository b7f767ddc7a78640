// Runs SQL scripts on a database file (made when missing), for the fixtures
// of the browser cases:
//   run_sql FILE SCRIPT...
// Each argument is one script of statements without parameters. Exit status
// 0 when all ran; otherwise one line on stderr says why.

#include <cstdio>
#include <exception>

#include "platform/db/database.h"

int main(int argc, char** argv) try {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_sql FILE SCRIPT...\n");
    return 2;
  }
  kvo::db::Database db = kvo::db::Database::Open(argv[1], kvo::db::OpenMode::kCreate);
  for (int i = 2; i < argc; ++i) db.ExecuteScript(argv[i]);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "run_sql: %s\n", error.what());
  return 1;
}
