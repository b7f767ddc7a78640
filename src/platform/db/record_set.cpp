/*
 * Keeps the rows in insertion order and reaches them through a list of row indexes, so filtering
 * and sorting change the list and leave the rows where they are. Navigation moves a signed
 * position along that list, and reads and writes go to the row it selects. Sort and Filter store
 * their settings and build the list afresh. Edits and additions don't, so a changed row keeps its
 * place until the next Sort or Filter.
 */
#include "platform/db/record_set.h"

#include <algorithm>

#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"

namespace kvo::db {

RecordSet::RecordSet(std::vector<FieldDef> fields) : fields_(std::move(fields)) {}

void RecordSet::AppendField(FieldDef field) {
  fields_.push_back(std::move(field));
  // Rows must stay as wide as the field list: Get and Set check an index against the row, while
  // the sort and Find use it unchecked.
  for (Row& row : rows_) row.emplace_back();
}

std::size_t RecordSet::FieldIndex(std::string_view name) const {
  // With duplicate names the first field wins.
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (EqualsNoCase(fields_[i].name, name)) return i;
  }
  throw VbError(kErrInvalidCall, "Item cannot be found in the collection: " + std::string(name));
}

bool RecordSet::HasField(std::string_view name) const noexcept {
  return std::any_of(fields_.begin(), fields_.end(), [&](const FieldDef& f) { return EqualsNoCase(f.name, name); });
}

// Null stays null whatever the field type. The index isn't checked here, so callers must pass one
// below the field count.
Value RecordSet::Coerce(std::size_t field, Value value) const {
  if (value.IsNull()) return value;
  switch (fields_[field].type) {
    case FieldType::kInteger:
      return Value(static_cast<long long>(value.AsInt()));
    case FieldType::kDouble:
      return Value(value.AsDouble());
    case FieldType::kBoolean:
      return Value(value.AsBool());
    case FieldType::kText:
      return value.IsText() ? value : Value(value.AsText());
  }
  return value;
}

void RecordSet::AddNew() {
  rows_.emplace_back(fields_.size());
  view_.push_back(rows_.size() - 1);
  position_ = static_cast<std::ptrdiff_t>(view_.size()) - 1;
}

void RecordSet::Append(const std::vector<Value>& values) {
  if (values.size() > fields_.size()) throw VbError(kErrInvalidCall, "more values than fields");
  Row row(fields_.size());
  // Conversion can throw, so the row is completed before rows_ or view_ changes; a bad value
  // leaves the set as it was.
  for (std::size_t i = 0; i < values.size(); ++i) row[i] = Coerce(i, values[i]);
  rows_.push_back(std::move(row));
  view_.push_back(rows_.size() - 1);
  position_ = static_cast<std::ptrdiff_t>(view_.size()) - 1;
}

void RecordSet::Delete() {
  if (Bof() || Eof()) throw VbError(kErrInvalidCall, "Either BOF or EOF is True, or the current record has been deleted");
  const std::size_t removed = view_[static_cast<std::size_t>(position_)];
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(removed));
  view_.erase(view_.begin() + position_);
  // The view holds indexes into rows_, so those above the erased row must drop by one. With view
  // {2, 0, 1} and position 1, row 0 goes, the view shrinks to {2, 1} and becomes {1, 0}. The
  // unchanged position now selects the row that followed.
  for (std::size_t& index : view_) {
    if (index > removed) --index;
  }
}

void RecordSet::Clear() noexcept {
  rows_.clear();
  view_.clear();
  position_ = 0;
}

RecordSet::Row& RecordSet::CurrentRow() {
  if (Bof() || Eof()) throw VbError(kErrInvalidCall, "Either BOF or EOF is True, or the current record has been deleted");
  return rows_[view_[static_cast<std::size_t>(position_)]];
}

// The cast only shares the bounds check of CurrentRow; nothing is changed through it.
const RecordSet::Row& RecordSet::Current() const { return const_cast<RecordSet*>(this)->CurrentRow(); }

const Value& RecordSet::Get(std::size_t field) const {
  const Row& row = Current();
  if (field >= row.size()) throw VbError(kErrInvalidCall, "field index out of range");
  return row[field];
}

const Value& RecordSet::Get(std::string_view field) const { return Get(FieldIndex(field)); }

void RecordSet::Set(std::size_t field, Value value) {
  Row& row = CurrentRow();
  if (field >= row.size()) throw VbError(kErrInvalidCall, "field index out of range");
  row[field] = Coerce(field, std::move(value));
}

void RecordSet::Set(std::string_view field, Value value) { Set(FieldIndex(field), std::move(value)); }

void RecordSet::MoveFirst() noexcept { position_ = 0; }

// An empty view gives -1 here.
void RecordSet::MoveLast() noexcept { position_ = static_cast<std::ptrdiff_t>(view_.size()) - 1; }

void RecordSet::MoveNext() noexcept {
  if (position_ < static_cast<std::ptrdiff_t>(view_.size())) ++position_;
}

void RecordSet::MovePrevious() noexcept {
  if (position_ >= 0) --position_;
}

void RecordSet::MoveTo(std::size_t position) noexcept {
  position_ = static_cast<std::ptrdiff_t>(std::min(position, view_.size()));
}

// An empty view is at both ends at once whatever the position, so CurrentRow throws before it can
// index an empty list.
bool RecordSet::Eof() const noexcept { return view_.empty() || position_ >= static_cast<std::ptrdiff_t>(view_.size()); }

bool RecordSet::Bof() const noexcept { return view_.empty() || position_ < 0; }

void RecordSet::RebuildView() {
  view_.clear();
  // Starting again from insertion order is what lets an empty sort list restore it, and what ties
  // fall back to in the stable sort.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!filter_ || filter_(*this, rows_[i])) view_.push_back(i);
  }
  if (!sort_.empty()) {
    std::vector<std::pair<std::size_t, bool>> keys;
    for (const SortKey& key : sort_) keys.emplace_back(FieldIndex(key.field), key.descending);
    std::stable_sort(view_.begin(), view_.end(), [&](std::size_t a, std::size_t b) {
      for (const auto& [field, descending] : keys) {
        const int c = CompareValues(rows_[a][field], rows_[b][field]);
        // The first key that differs decides. A descending key reverses the test, which also puts
        // its nulls last.
        if (c != 0) return descending ? c > 0 : c < 0;
      }
      return false;
    });
  }
  position_ = 0;
}

void RecordSet::Sort(std::vector<SortKey> keys) {
  for (const SortKey& key : keys) FieldIndex(key.field);  // unknown names fail before anything changes
  sort_ = std::move(keys);
  RebuildView();
}

void RecordSet::Filter(Predicate predicate) {
  filter_ = std::move(predicate);
  RebuildView();
}

void RecordSet::Filter(std::vector<Criterion> criteria) {
  std::vector<std::pair<std::size_t, Value>> resolved;
  // Names are resolved before the stored filter is replaced, so an unknown one throws with the old
  // filter still in force. The indexes stay valid because fields are only ever added at the end.
  for (Criterion& c : criteria) resolved.emplace_back(FieldIndex(c.field), std::move(c.value));
  Filter([resolved = std::move(resolved)](const RecordSet&, const Row& row) {
    return std::all_of(resolved.begin(), resolved.end(), [&](const auto& criterion) {
      const Value& field = row[criterion.first];
      // A null matches nothing here, not even a null criterion, whereas Find does match null with
      // null.
      return !field.IsNull() && !criterion.second.IsNull() && CompareValues(field, criterion.second) == 0;
    });
  });
}

// An empty predicate makes RebuildView accept every row; the sort stays in force.
void RecordSet::ClearFilter() { Filter(Predicate()); }

bool RecordSet::Find(std::string_view field, const Value& value, bool backwards) {
  const std::size_t index = FieldIndex(field);
  const auto size = static_cast<std::ptrdiff_t>(view_.size());
  if (backwards) {
    // From EOF the backward search starts at the last row. The current row is itself tested first,
    // so a caller looking for a further match must move off it beforehand.
    if (position_ >= size) position_ = size - 1;
    for (; position_ >= 0; --position_) {
      const Value& v = rows_[view_[static_cast<std::size_t>(position_)]][index];
      if (CompareValues(v, value) == 0 && v.IsNull() == value.IsNull()) return true;
    }
    return false;
  }
  if (position_ < 0) position_ = 0;
  for (; position_ < size; ++position_) {
    const Value& v = rows_[view_[static_cast<std::size_t>(position_)]][index];
    if (CompareValues(v, value) == 0 && v.IsNull() == value.IsNull()) return true;
  }
  return false;
}

}  // namespace kvo::db
