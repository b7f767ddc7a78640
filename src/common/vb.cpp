#include "common/vb.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "common/text.h"
#include "common/vb_error.h"

namespace kvo {
namespace {

bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace
namespace {

// The cast to unsigned char is needed because std::isspace is undefined for negative values, which
// a byte from 0x80 up can be. Line breaks are removed too, unlike in Trim.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

[[noreturn]] void ThrowTypeMismatch() { throw VbError(kErrTypeMismatch, "Type mismatch"); }
[[noreturn]] void ThrowOverflow() { throw VbError(kErrOverflow, "Overflow"); }

// A whole number of up to 15 digits, with its sign, is exact in a double:
// it needs no strtod (most numbers read are such).
std::optional<double> SmallWholeNumber(std::string_view text) noexcept {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  // Fifteen digits stay below 2^53, about 9.007e15, so neither the loop nor the cast to double
  // loses a digit.
  if (text.empty() || text.size() > 15 || !std::all_of(text.begin(), text.end(), IsAsciiDigit)) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  const auto number = static_cast<double>(value);
  return negative ? -number : number;
}

double ParseNumber(std::string_view text) {
  text = TrimBlanks(text);
  // Must come before strtod, which would also take "inf", "nan" or "0x10" and would stop quietly
  // at trailing characters.
  if (!IsNumeric(text)) ThrowTypeMismatch();
  if (const std::optional<double> whole = SmallWholeNumber(text)) return *whole;
  std::string copy(text);
  if (!copy.empty() && copy.front() == '+') copy.erase(0, 1);
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

bool IsNumeric(std::string_view text) noexcept {
  text = TrimBlanks(text);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // The mantissa needs a digit on either side of the point: "5." and ".5" pass, "." and "-" do
  // not.
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool exponent_digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      exponent_digits = true;
      ++i;
    }
    if (!exponent_digits) return false;
  }
  // Anything left over makes the text non-numeric, so "12 kg" fails here although Val reads 12
  // from it.
  return i == text.size();
}

bool IsNumeric(const Variant& value) noexcept {
  switch (value.GetType()) {
    case Variant::Type::String: return IsNumeric(value.AsString());
    case Variant::Type::Empty:
    case Variant::Type::Boolean:
    case Variant::Type::Integer:
    case Variant::Type::Long:
    case Variant::Type::Double: return true;
  }
  return false;
}

// std::nearbyint follows the current rounding mode; halves go to the even neighbour only while
// that mode is the default one.
double BankersRound(double value) noexcept { return std::nearbyint(value); }

double ToDouble(const Variant& value) {
  switch (value.GetType()) {
    case Variant::Type::Empty: return 0;
    // True is -1 as a number, so ToInteger and ToLong give -1 for it as well.
    case Variant::Type::Boolean: return value.AsBoolean() ? -1 : 0;
    case Variant::Type::Integer: return value.AsInteger();
    case Variant::Type::Long: return value.AsLong();
    case Variant::Type::Double: return value.AsDouble();
    case Variant::Type::String: return ParseNumber(value.AsString());
  }
  ThrowTypeMismatch();
}

std::int16_t CheckedInteger(long long value) {
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    ThrowOverflow();
  }
  return static_cast<std::int16_t>(value);
}

std::int32_t CheckedLong(long long value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    ThrowOverflow();
  }
  return static_cast<std::int32_t>(value);
}

long long RoundToWhole(double value) {
  const double rounded = BankersRound(value);
  // The limit lies below 2^63, about 9.22e18, so the cast to long long stays defined.
  if (!std::isfinite(rounded) || std::fabs(rounded) > 9.0e18) ThrowOverflow();
  return static_cast<long long>(rounded);
}

// Rounding decides at the edge: 32767.4 becomes 32767 and fits, 32767.5 becomes 32768 and
// overflows.
std::int16_t ToInteger(const Variant& value) { return CheckedInteger(RoundToWhole(ToDouble(value))); }

std::int32_t ToLong(const Variant& value) { return CheckedLong(RoundToWhole(ToDouble(value))); }

bool ToBoolean(const Variant& value) {
  if (value.GetType() == Variant::Type::Boolean) return value.AsBoolean();
  if (value.IsString()) {
    const std::string_view text = TrimBlanks(value.AsString());
    if (EqualsNoCase(text, "True")) return true;
    if (EqualsNoCase(text, "False")) return false;
  }
  return ToDouble(value) != 0;
}

std::string BooleanText(bool value) { return value ? "True" : "False"; }

double Val(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false;
  while (i < text.size() && IsAsciiDigit(text[i])) {
    number += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && IsAsciiDigit(text[i])) {
      number += text[i++];
      digits = true;
    }
  }
  if (!digits) return 0;
  // The exponent is collected apart and added only once it has a digit, so "2e" and "2e+" give 2.
  // A "d" is written as "e", the form strtod knows: "1.5D2" gives 150.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    if (j < text.size() && IsAsciiDigit(text[j])) {
      while (j < text.size() && IsAsciiDigit(text[j])) exponent += text[j++];
      number += exponent;
    }
  }
  const double value = std::strtod(number.c_str(), nullptr);
  // A number too large for a double, such as "1e999", gives 0 rather than infinity.
  return std::isfinite(value) ? value : 0;
}

std::string NumberText(double value) {
  // The size limit keeps the cast in range and sends infinities to snprintf; NaN fails the first
  // comparison. 1e15 itself is written as "1E+15".
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return buffer;
}

std::string ToText(const Variant& value) {
  switch (value.GetType()) {
    case Variant::Type::Empty: return {};
    case Variant::Type::Boolean: return BooleanText(value.AsBoolean());
    case Variant::Type::Integer: return std::to_string(value.AsInteger());
    case Variant::Type::Long: return std::to_string(value.AsLong());
    case Variant::Type::Double: return NumberText(value.AsDouble());
    case Variant::Type::String: return value.AsString();
  }
  return {};
}

}  // namespace kvo
