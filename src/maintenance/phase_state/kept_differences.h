#pragma once

// The tag differences of the files a tag check renamed, kept for a report:
// a run stopped after its tag check renamed them (Ctrl-C, or killed, in the
// check or at any step after it) leaves them to the next run, which finds
// those files under the names their tags ask for and would report nothing of
// them. Each renamed file's rows of table SpinnerID3Differences are kept with
// the commit that makes its rename durable (table ID3DifferencesKept of the
// library database: the difference row's ID and the file's path now), until
// a run whose tag check walked the whole library reaches its end, its report
// holding them (ReleaseKeptDifferences). Meanwhile the reconcile run empties
// the difference table but for them (EmptyDifferences), and the tag check
// writes no rows of its own for such a file, whose kept rows say what it
// found, unless its title differs again (its kept rows then go).
// Single-threaded.

#include <set>
#include <string>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

// Empties SpinnerID3Differences but for the rows kept. Throws DbError.
void EmptyDifferences(db::Database& db);

// A run whose tag check walked the whole library reached its end: the rows
// kept are in its report, and kept no longer. Throws DbError.
void ReleaseKeptDifferences(db::Database& db);

class KeptDifferences {
 public:
  // Reads which files have rows kept. Throws DbError.
  explicit KeptDifferences(db::Database& db);

  // True when rows are kept for the file at `path`.
  bool Holds(const std::string& path) const { return paths_.contains(path); }
  // The file's kept rows go: it has differences of its own again. Throws DbError.
  void Drop(const std::string& path);
  // Keeps the last `rows` rows written to SpinnerID3Differences: those the
  // tag check wrote, in the open transaction, for the file it renamed to
  // `path`. Throws DbError.
  void KeepLast(const std::string& path, int rows);

 private:
  db::Database& db_;
  std::set<std::string> paths_;
  bool table_made_ = false;
};

}  // namespace kvo::maintenance
