/*
 * Checks a string builder through its text and its reported capacity, which grows in fixed steps
 * and falls back on a reset.
 */
#include "common/fast_string.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

TEST(FastString, NewBuilderIsEmptyAndHas101Entries) {
  FastString text;
  EXPECT_EQ(text.Value(), "");
  EXPECT_EQ(text.Capacity(), 101u);
}

TEST(FastString, GrowsByOneHundredEntries) {
  FastString text;
  for (int i = 0; i < 100; ++i) text.Add("x");
  EXPECT_EQ(text.Capacity(), 101u);
  text.Add("x");
  EXPECT_EQ(text.Capacity(), 201u);
  // The builder grows before it is full: piece 101 moves it from 101 to 201 entries, and piece 201
  // to 301.
  for (int i = 0; i < 100; ++i) text.Add("x");
  EXPECT_EQ(text.Capacity(), 301u);
  EXPECT_EQ(text.Value(), std::string(201, 'x'));
}

TEST(FastString, JoinsPiecesOfEveryKindAndResets) {
  FastString text;
  text.Add("a");
  text.Add(std::int32_t{42});
  text.Add("");
  text.Add(true);
  text.Add(2.5);
  EXPECT_EQ(text.Value(), "a42True2.5");
  EXPECT_EQ(text.Value(), "a42True2.5");
  text.Reset();
  EXPECT_EQ(text.Value(), "");
  EXPECT_EQ(text.Capacity(), 101u);
}

}  // namespace
}  // namespace kvo
