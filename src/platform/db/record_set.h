#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace kvo::db {

enum class FieldType {
  kInteger,
  kDouble,
  kText,
  kBoolean
};

struct FieldDef {
  std::string name;
  FieldType type = FieldType::kText;
  int size = 0;  // the declared size of a text field (informative; not enforced)
};

struct SortKey {
  std::string field;
  bool descending = false;
};

// A "field = value" criterion of a filter.
struct Criterion {
  std::string field;
  Value value;
};

// An in-memory table of named, typed fields with no database behind it: the
// work tables and lists the programs keep while they run. It has a current
// row, moved through a view of the rows that a filter limits and a sort
// orders. Text compares without letter case (FoldCase) in sort, filter and find, and
// null comes before every other value. Values set into a field are converted
// to the field's type (a text that is not a number throws VbError
// kErrTypeMismatch for a number field). Single-threaded.
class RecordSet {
 public:
  using Row = std::vector<Value>;
  using Predicate = std::function<bool(const RecordSet&, const Row&)>;

  RecordSet() = default;
  explicit RecordSet(std::vector<FieldDef> fields);

  // Adds a field at the end; every row gets null in it.
  void AppendField(FieldDef field);
  const std::vector<FieldDef>& Fields() const noexcept { return fields_; }
  // The index of a field by name, without regard to ASCII case; throws
  // VbError kErrInvalidCall when there is none.
  std::size_t FieldIndex(std::string_view name) const;
  bool HasField(std::string_view name) const noexcept;

  // --- Rows. A new row goes to the end of the view (whatever the filter or
  // sort) and becomes the current row.
  void AddNew();
  // Adds a row with the values in field order (missing trailing ones null).
  void Append(const std::vector<Value>& values);
  // Removes the current row; the current row becomes the next one (or EOF).
  // Throws VbError kErrInvalidCall at BOF or EOF.
  void Delete();
  // Removes every row (filter and sort stay).
  void Clear() noexcept;

  // --- The current row. Throw VbError kErrInvalidCall at BOF or EOF.
  const Value& Get(std::string_view field) const;
  const Value& Get(std::size_t field) const;
  void Set(std::string_view field, Value value);
  void Set(std::size_t field, Value value);
  const Row& Current() const;

  // --- Navigation over the view.
  void MoveFirst() noexcept;
  void MoveLast() noexcept;
  void MoveNext() noexcept;
  void MovePrevious() noexcept;
  // To the row at `position` of the view, from 0 (past the last row: EOF).
  void MoveTo(std::size_t position) noexcept;
  bool Eof() const noexcept;
  bool Bof() const noexcept;
  // Rows in the view (the filtered rows).
  std::size_t RecordCount() const noexcept { return view_.size(); }

  // Orders the view by the keys, ties keeping their earlier order; an empty
  // list restores the order of insertion. Moves to the first row.
  void Sort(std::vector<SortKey> keys);
  // Limits the view to the rows the predicate accepts, or that match every
  // criterion. Moves to the first row.
  void Filter(Predicate predicate);
  void Filter(std::vector<Criterion> criteria);
  void ClearFilter();

  // From the current row onwards (or backwards), the first row whose field
  // matches the value becomes current; none leaves the set at EOF (or BOF).
  bool Find(std::string_view field, const Value& value, bool backwards = false);

  // A field of a row handed to a predicate.
  const Value& FieldOf(const Row& row, std::string_view field) const { return row[FieldIndex(field)]; }

 private:
  Value Coerce(std::size_t field, Value value) const;
  void RebuildView();
  Row& CurrentRow();

  std::vector<FieldDef> fields_;
  std::vector<Row> rows_;          // in order of insertion
  std::vector<std::size_t> view_;  // indexes into rows_, filtered and sorted
  std::ptrdiff_t position_ = 0;    // in view_; -1 is BOF, view_.size() is EOF
  std::vector<SortKey> sort_;
  Predicate filter_;
};

}  // namespace kvo::db
