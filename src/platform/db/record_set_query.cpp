/*
 * Copies the result of a SQLite statement into an in-memory record set. Field types come from the
 * declared column types or, where there are none, from the values met while stepping. The rows are
 * therefore collected first, and the record set is built once the types are settled.
 */
#include "platform/db/record_set_query.h"

#include "common/text.h"
#include "platform/db/statement.h"

namespace kvo::db {

FieldType FieldTypeOfDeclared(std::string_view declared_type) noexcept {
  const std::string type = ToLowerAscii(declared_type);
  if (type.empty()) return FieldType::kText;
  // The order of the tests matters, since the first match wins: these two come before SQLite's own
  // rules, and "int" is tested before "char", so "CHARINT" is an integer.
  if (type.find("bool") != std::string::npos || type.find("bit") != std::string::npos) return FieldType::kBoolean;
  if (type.find("int") != std::string::npos) return FieldType::kInteger;
  if (type.find("char") != std::string::npos || type.find("clob") != std::string::npos ||
      type.find("text") != std::string::npos)
    return FieldType::kText;
  if (type.find("real") != std::string::npos || type.find("floa") != std::string::npos ||
      type.find("doub") != std::string::npos)
    return FieldType::kDouble;
  return FieldType::kText;
}

RecordSet LoadRecordSet(Statement& statement) {
  const int columns = statement.ColumnCount();
  std::vector<FieldDef> fields;
  std::vector<bool> typed;
  for (int i = 0; i < columns; ++i) {
    const std::string declared = statement.ColumnDeclaredType(i);
    fields.push_back(FieldDef{statement.ColumnName(i), FieldTypeOfDeclared(declared), 0});
    typed.push_back(!declared.empty());
  }

  std::vector<std::vector<Value>> rows;
  while (statement.Step()) {
    std::vector<Value> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      Value value = statement.GetValue(i);
      // The first non-null value settles the type for good. A column holding null, 3, 2.5 becomes
      // an integer field, and a column with nothing but nulls stays text.
      if (!typed[i] && !value.IsNull()) {
        fields[i].type = value.IsInt() ? FieldType::kInteger : value.IsDouble() ? FieldType::kDouble
                                                                                : FieldType::kText;
        typed[i] = true;
      }
      row.push_back(std::move(value));
    }
    rows.push_back(std::move(row));
  }

  RecordSet records(std::move(fields));
  // Append converts each value to its field's final type, so it can throw for a value that doesn't
  // fit.
  for (const auto& row : rows) records.Append(row);
  records.MoveFirst();
  return records;
}

}  // namespace kvo::db
