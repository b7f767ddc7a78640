/*
 * Feeds literal values through the Variant conversions and compares the results with tables of
 * expected numbers, Booleans and texts. Failures are told apart by the number that a VbError
 * carries. The tests share no state, so a new case is one more table row.
 */
#include "common/vb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/vb_error.h"

namespace kvo {
namespace {

TEST(Vb, NumericTest) {
  const struct {
    const char* text;
    bool numeric;
  } cases[] = {
      {"0", true},
      {"-12", true},
      {" 3.5 ", true},
      {"+7", true},
      {"1e3", true},
      {".5", true},
      {"", false},
      {"x", false},
      {"1x", false},
      {"1.2.3", false},
      {"e3", false},
      {"1e", false},
      {"-", false},
      {"  ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNumeric(std::string_view(c.text)), c.numeric) << c.text;
}

TEST(Vb, TextConvertsToTheDoubleStrtodReads) {
  for (const char* text : {"0", "-0", "+0", "007", " 42 ", "-12", "+7", "999999999999999", "-999999999999999",
                           "9999999999999999", "12345678901234567890", "3.5", "1e3", ".5", "-0.0"}) {
    std::string number(text);
    // The erase and front() below need a text with at least one character that is not a blank. "
    // 42 " becomes "42 ", and strtod stops at the blank that remains.
    number.erase(0, number.find_first_not_of(' '));
    if (number.front() == '+') number.erase(0, 1);
    const double expected = std::strtod(number.c_str(), nullptr);
    const double converted = ToDouble(Variant(text));
    EXPECT_EQ(converted, expected) << text;
    // -0.0 == 0.0 holds, so the comparison above cannot see a lost minus sign; the sign bit can.
    EXPECT_EQ(std::signbit(converted), std::signbit(expected)) << text;
  }
}

TEST(Vb, IntegerConversionRoundsHalvesToEven) {
  // 2.5 and 3.5 lie halfway and go to the even neighbours 2 and 4. True is -1, not 1, and an empty
  // Variant is 0.
  const struct {
    Variant in;
    std::int16_t out;
  } cases[] = {
      {Variant(2.5), 2},
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant("1.5"), 2},
      {Variant("0.5"), 0},
      {Variant(true), -1},
      {Variant(), 0},
      {Variant("32767"), 32767},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInteger(c.in), c.out) << ToText(c.in);
}

TEST(Vb, RangeAndTypeErrors) {
  // -32768.6 rounds to -32769, one below the 16-bit range, so the range has to hold after
  // rounding.
  const struct {
    Variant in;
    std::int32_t error;
  } cases[] = {
      {Variant("32768"), kErrOverflow},
      {Variant(-32768.6), kErrOverflow},
      {Variant("abc"), kErrTypeMismatch},
      {Variant(""), kErrTypeMismatch},
  };
  for (const auto& c : cases) {
    try {
      ToInteger(c.in);
      // Reached only when nothing was thrown. An error of another type is not caught here and
      // fails the test.
      ADD_FAILURE() << "no error for " << ToText(c.in);
    } catch (const VbError& error) {
      EXPECT_EQ(error.Number(), c.error) << ToText(c.in);
    }
  }
  // 2147483648 is 2^31, one more than a signed 32-bit number holds.
  EXPECT_THROW(CheckedLong(2147483648LL), VbError);
  EXPECT_EQ(CheckedInteger(-32768), -32768);
}

TEST(Vb, BooleanConversionAndText) {
  EXPECT_TRUE(ToBoolean(Variant("1")));
  EXPECT_TRUE(ToBoolean(Variant("-1")));
  EXPECT_TRUE(ToBoolean(Variant("true")));
  EXPECT_FALSE(ToBoolean(Variant("0")));
  EXPECT_FALSE(ToBoolean(Variant("False")));
  EXPECT_THROW(ToBoolean(Variant("yes")), VbError);
  EXPECT_EQ(ToText(Variant(true)), "True");
  EXPECT_EQ(ToText(Variant(false)), "False");
  EXPECT_EQ(ToText(Variant(1.0)), "1");
  EXPECT_EQ(ToText(Variant(0.25)), "0.25");
}

}  // namespace
}  // namespace kvo
