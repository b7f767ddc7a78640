#pragma once

// The reconcile report's text made ahead, on a thread of its own, while the
// run goes on with its later phases. It is started once the difference rows
// are final and read through a read-only connection of its own. The run's
// connection notes any later change of the difference table (in temporary
// triggers: nothing is added to the database file), and the text made ahead
// is used only when there was none.

#include <filesystem>
#include <future>
#include <optional>
#include <string>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class PreparedReport {
 public:
  // Starts making the text from the file of the run's connection `run`
  // (when it cannot, Take gives nothing). Never throws.
  explicit PreparedReport(db::Database& run);
  // Waits for the thread.
  ~PreparedReport();
  PreparedReport(const PreparedReport&) = delete;
  PreparedReport& operator=(const PreparedReport&) = delete;

  // Waits for the text; nothing when it could not be made or the table
  // changed after it was started (the caller makes it again).
  std::optional<std::string> Take(db::Database& run);

 private:
  bool watching_ = false;
  std::future<std::string> text_;
};

}  // namespace kvo::maintenance
