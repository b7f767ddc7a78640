#pragma once

// Conversions with the rules of the automation language the system was
// specified in: numeric tests, rounding of halves to the even neighbour,
// 16- and 32-bit range checks, and the Boolean texts "True" and "False".

#include <cstdint>
#include <string>
#include <string_view>

#include "common/variant.h"

namespace kvo {

// True when the text reads as a number: optional blanks, an optional sign,
// digits with at most one decimal point, an optional exponent.
bool IsNumeric(std::string_view text) noexcept;
bool IsNumeric(const Variant& value) noexcept;
inline bool IsNumeric(const std::string& text) noexcept { return IsNumeric(std::string_view(text)); }
inline bool IsNumeric(const char* text) noexcept { return IsNumeric(std::string_view(text)); }

// The number a text begins with, as VB's Val reads it: leading blanks
// skipped, an optional sign, digits with at most one decimal point, an
// exponent ("e" or "d"); 0 when the text begins with none ("50%" gives 50,
// "" and "x" give 0).
double Val(std::string_view text) noexcept;

// Rounds halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double BankersRound(double value) noexcept;

// Conversions; throw VbError kErrTypeMismatch for a text that is no number
// (no Boolean for ToBoolean) and kErrOverflow outside the target's range.
double ToDouble(const Variant& value);
std::int16_t ToInteger(const Variant& value);
std::int32_t ToLong(const Variant& value);
bool ToBoolean(const Variant& value);
std::string ToText(const Variant& value);

// Range checks of whole-number arithmetic; throw kErrOverflow.
long long RoundToWhole(double value);  // halves to the even neighbour; infinities and NaN overflow too
std::int16_t CheckedInteger(long long value);
std::int32_t CheckedLong(long long value);

// "True" or "False".
std::string BooleanText(bool value);

// The number's text as the language writes it: whole numbers without a
// decimal point, others with up to 15 significant digits.
std::string NumberText(double value);

}  // namespace kvo
