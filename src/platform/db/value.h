#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kvo::db {

// One field value as SQLite and the in-memory record sets hold it: null, a
// whole number, a floating-point number or a text (UTF-8).
class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : value_(std::int64_t{value ? 1 : 0}) {}
  Value(int value) : value_(std::int64_t{value}) {}
  Value(long value) : value_(std::int64_t{value}) {}
  Value(long long value) : value_(std::int64_t{value}) {}
  Value(unsigned value) : value_(std::int64_t{value}) {}
  Value(double value) : value_(value) {}
  Value(std::string value) : value_(std::move(value)) {}
  Value(std::string_view value) : value_(std::string(value)) {}
  Value(const char* value) {
    if (value != nullptr) value_ = std::string(value);  // a null pointer is null
  }

  bool IsNull() const noexcept { return value_.index() == 0; }
  bool IsInt() const noexcept { return value_.index() == 1; }
  bool IsDouble() const noexcept { return value_.index() == 2; }
  bool IsText() const noexcept { return value_.index() == 3; }
  bool IsNumber() const noexcept { return IsInt() || IsDouble(); }

  // Conversions. Null gives 0 or the empty text. A text is read as a number
  // when it is one; otherwise these throw VbError kErrTypeMismatch, and
  // AsInt kErrOverflow for a number no 64-bit whole number holds.
  std::int64_t AsInt() const;
  double AsDouble() const;
  // Whole numbers without a decimal point; other numbers in their shortest form.
  std::string AsText() const;
  // Non-zero numbers are true; texts as AsInt would read them, or "True"/"False".
  bool AsBool() const;

  // The stored text; the value must be a text.
  const std::string& Text() const { return std::get<std::string>(value_); }
  // The stored text, or null when the value is not a text.
  const std::string* TextIf() const noexcept { return std::get_if<std::string>(&value_); }
  // The stored number, whole or floating-point, or nothing for null and texts.
  std::optional<double> NumberIf() const noexcept {
    if (const auto* whole = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*whole);
    if (const auto* number = std::get_if<double>(&value_)) return *number;
    return std::nullopt;
  }

  // Exact equality of kind and content (1 and 1.0 differ; "a" and "A" differ).
  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string> value_;
};

// Orders two values as the record sets sort and compare them: null before
// everything, numbers by value (a text that reads as a number compares with
// a number as that number), texts without regard to letter case (FoldCase).
// Returns <0, 0 or >0. Folding texts allocates, so it may throw bad_alloc.
int CompareValues(const Value& a, const Value& b);

}  // namespace kvo::db
