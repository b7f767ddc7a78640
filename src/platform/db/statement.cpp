/*
 * Wraps a SQLite prepared statement: values are bound, Step moves through the rows, the getters
 * read the current one, and Reset makes it ready for new values. Result codes from binding and
 * stepping that mean failure pass through Fail, which turns them into a DbError. The object owns
 * the handle and finalizes it once.
 */
#include "platform/db/statement.h"

#include <sqlite3.h>

#include <utility>

#include "common/text.h"
#include "platform/db/db_error.h"

namespace kvo::db {

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The handle held so far must be finalized before it is overwritten, and the other object's
    // cleared, or one would leak and the other be finalized twice. Finalizing null does nothing.
    sqlite3_finalize(statement_);
    statement_ = other.statement_;
    other.statement_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::Fail(int code, std::string_view doing) const {
  // Without a statement there is no connection to ask for details, so the message is the general
  // text for the code.
  if (statement_ == nullptr) throw DbError(code, std::string(doing) + ": " + sqlite3_errstr(code));
  sqlite3* db = sqlite3_db_handle(statement_);
  const char* file = sqlite3_db_filename(db, "main");
  std::string cause = sqlite3_errmsg(db);
  if (!doing.empty()) cause = std::string(doing) + ": " + cause;
  throw DbError::OfStatement(code, file != nullptr ? file : "", std::move(cause));
}

void Statement::CheckParameterCount(int count) const {
  // SQLite treats an unbound parameter as null, so without this check a missing argument would run
  // unnoticed. It comes before the first bind, so a mismatch leaves the bindings untouched.
  const int expected = sqlite3_bind_parameter_count(statement_);
  if (count != expected)
    throw DbError(SQLITE_RANGE, "statement takes " + std::to_string(expected) + " parameters, given " +
                                    std::to_string(count) + " (" + sqlite3_sql(statement_) + ")");
}

void Statement::Bind(int index, const Value& value) { Bind(index, value, true); }

void Statement::BindInPlace(int index, const Value& value) { Bind(index, value, false); }

void Statement::Bind(int index, const Value& value, bool copy_text) {
  int rc;
  if (value.IsNull()) {
    rc = sqlite3_bind_null(statement_, index);
  } else if (value.IsInt()) {
    rc = sqlite3_bind_int64(statement_, index, value.AsInt());
  } else if (value.IsDouble()) {
    rc = sqlite3_bind_double(statement_, index, value.AsDouble());
  } else {
    const std::string& text = value.Text();
    // SQLITE_TRANSIENT makes SQLite copy the text before returning, which BindAll needs because
    // its values are temporaries. SQLITE_STATIC keeps only the pointer. The explicit size
    // preserves zero bytes inside the text.
    rc = sqlite3_bind_text64(statement_, index, text.data(), text.size(), copy_text ? SQLITE_TRANSIENT : SQLITE_STATIC,
                             SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) Fail(rc, "bind parameter " + std::to_string(index));
}

bool Statement::Step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, a busy database included, is thrown.
  Fail(rc, "");
}

void Statement::Execute() {
  while (Step()) {
  }
}

void Statement::Reset() noexcept {
  sqlite3_reset(statement_);
  // Resetting alone keeps the old bindings; clearing them also drops pointers left by BindInPlace.
  sqlite3_clear_bindings(statement_);
}

int Statement::ColumnCount() const noexcept { return sqlite3_column_count(statement_); }

std::string Statement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(statement_, column);
  return name != nullptr ? name : "";
}

std::string Statement::ColumnDeclaredType(int column) const {
  const char* type = sqlite3_column_decltype(statement_, column);
  return type != nullptr ? type : "";
}

int Statement::ColumnIndex(std::string_view name) const {
  const int count = ColumnCount();
  // The names are searched on each call, so a loop over many rows does better to look the index up
  // once. The first of several equal names wins.
  for (int i = 0; i < count; ++i) {
    if (EqualsNoCase(ColumnName(i), name)) return i;
  }
  throw DbError(SQLITE_RANGE, "no column " + std::string(name) + " in (" + sqlite3_sql(statement_) + ")");
}

bool Statement::IsNull(int column) const noexcept { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Statement::GetInt(int column) const noexcept { return sqlite3_column_int64(statement_, column); }

double Statement::GetDouble(int column) const noexcept { return sqlite3_column_double(statement_, column); }

std::string Statement::GetText(int column) const { return std::string(GetTextView(column)); }

std::string_view Statement::GetTextView(int column) const {
  // The text must be fetched before its length, because fetching may convert the value to UTF-8
  // and change the byte count.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

Value Statement::GetValue(int column) const {
  // The stored kind is read before any getter runs, since a conversion would leave the reported
  // type undefined.
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_NULL:
      return Value();
    case SQLITE_INTEGER:
      return Value(static_cast<long long>(GetInt(column)));
    case SQLITE_FLOAT:
      return Value(GetDouble(column));
    default:
      return Value(GetText(column));
  }
}

}  // namespace kvo::db
