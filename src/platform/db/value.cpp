/*
 * Converts field values between kinds and orders them for sorting, filtering and searching. The
 * conversions choose by the variant's index, so the cases must follow the order of its
 * alternatives: null, whole number, floating-point number, text.
 */
#include "platform/db/value.h"

#include <cmath>

#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/db/fold_case.h"

namespace kvo::db {
namespace {

int Sign(double d) noexcept { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// The number a value stands for, when it stands for one.
bool NumberOf(const Value& v, double& out) noexcept {
  if (const std::optional<double> number = v.NumberIf()) {
    out = *number;
    return true;
  }
  const std::string* text = v.TextIf();
  if (text == nullptr || !IsNumeric(*text)) return false;
  // A text can look numeric and still fail to convert. Catching that here keeps the function
  // noexcept and lets CompareValues fall back to comparing texts.
  try {
    out = ToDouble(Variant(*text));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::int64_t Value::AsInt() const {
  switch (value_.index()) {
    case 0:
      return 0;
    case 1:
      return std::get<std::int64_t>(value_);
    case 2:
      return RoundToWhole(std::get<double>(value_));
    default:
      return RoundToWhole(ToDouble(Variant(std::get<std::string>(value_))));
  }
}

double Value::AsDouble() const {
  switch (value_.index()) {
    case 0:
      return 0;
    case 1:
      return static_cast<double>(std::get<std::int64_t>(value_));
    case 2:
      return std::get<double>(value_);
    default:
      return ToDouble(Variant(std::get<std::string>(value_)));
  }
}

std::string Value::AsText() const {
  switch (value_.index()) {
    case 0:
      return {};
    case 1:
      return std::to_string(std::get<std::int64_t>(value_));
    case 2:
      return NumberText(std::get<double>(value_));
    default:
      return std::get<std::string>(value_);
  }
}

bool Value::AsBool() const {
  switch (value_.index()) {
    case 0:
      return false;
    case 1:
      return std::get<std::int64_t>(value_) != 0;
    case 2:
      return std::get<double>(value_) != 0;
    default:
      return ToBoolean(Variant(std::get<std::string>(value_)));
  }
}

int CompareValues(const Value& a, const Value& b) {
  // Null counts as 0 and anything else as 1, so null against a value gives -1 and two nulls give
  // 0.
  if (a.IsNull() || b.IsNull()) return (a.IsNull() ? 0 : 1) - (b.IsNull() ? 0 : 1);
  // Whole numbers are compared as such because a double can't tell 9007199254740993 from
  // 9007199254740992.
  if (a.IsInt() && b.IsInt()) {
    const auto x = a.AsInt(), y = b.AsInt();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // One number is enough for a numeric comparison: 10 against "9" gives 1, while the texts "10"
  // and "9" compare as texts. If either side isn't numeric, as with 10 and "abc", both are
  // compared as texts.
  if (!(a.IsText() && b.IsText())) {
    double x = 0, y = 0;
    if (NumberOf(a, x) && NumberOf(b, y)) return Sign(x - y);
  }
  return CompareFolded(a.AsText(), b.AsText());
}

}  // namespace kvo::db
