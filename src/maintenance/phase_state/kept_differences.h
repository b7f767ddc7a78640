#pragma once

// The tag differences of the files a tag check renamed before it was
// stopped (Ctrl-C): the next run finds those files under the names their
// tags ask for and would report nothing of them. Their rows of table
// SpinnerID3Differences are kept, each with its file's path now (table
// ID3DifferencesKept of the library database, the difference row's ID and
// the path), until a tag check has walked the whole library: the reconcile
// run empties the difference table but for them (EmptyDifferences), and the
// tag check writes no rows of its own for such a file, whose kept rows say
// what it found, unless its title differs again (its kept rows then go).
// Single-threaded.

#include <set>
#include <string>
#include <string_view>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

// Empties SpinnerID3Differences but for the rows kept. Throws DbError.
void EmptyDifferences(db::Database& db);

class KeptDifferences {
 public:
  // Reads which files have rows kept. Throws DbError.
  explicit KeptDifferences(db::Database& db);

  // True when rows are kept for the file at `path`.
  bool Holds(const std::string& path) const { return paths_.contains(path); }
  // The file's kept rows go: it has differences of its own again. Throws DbError.
  void Drop(const std::string& path);
  // Keeps the rows a stopped tag check wrote for the file it renamed to
  // `path`: those of its artist and album folders and the title its old name
  // gave (a "Track Number Missing" row names the tag's title). Throws DbError.
  void Keep(const std::string& path, std::string_view artist, std::string_view album, std::string_view title,
            std::string_view tag_title);
  // A tag check walked the whole library: the rows kept are part of its
  // report, and kept no longer. Throws DbError.
  void Release();

 private:
  db::Database& db_;
  std::set<std::string> paths_;
};

}  // namespace kvo::maintenance
