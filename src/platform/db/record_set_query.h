#pragma once

#include <vector>

#include "platform/db/record_set.h"

namespace kvo::db {

class Statement;

// The field type that a column's declared type maps to, as SQLite picks a
// column's affinity ("INTEGER" whole number, "VARCHAR(255)" text, "BOOLEAN"
// yes/no, "REAL" and "DOUBLE" floating point). Empty or unknown: text.
FieldType FieldTypeOfDeclared(std::string_view declared_type) noexcept;

// Runs a prepared (and bound) statement to its end and returns its rows as
// an in-memory record set, one field per result column, named as the column.
// A column without a declared type (an expression) takes the kind of its
// first non-null value. Positioned on the first row. Throws DbError.
RecordSet LoadRecordSet(Statement& statement);

}  // namespace kvo::db
