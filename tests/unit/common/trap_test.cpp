/*
 * Runs small throwing steps through RunTrapped and checks which errors land in the report callback
 * and which go on to the caller.
 */
#include "common/trap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kvo {
namespace {

class Stop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TEST(RunTrapped, ReportsWhatAStepThrowsAndLetsPassedErrorsThrough) {
  std::vector<std::string> reported;
  const auto report = [&](const std::exception& error) { reported.push_back(error.what()); };

  RunTrapped([] {}, report);
  RunTrapped([] { throw std::logic_error("bad value"); }, report);
  RunTrapped([] { throw 42; }, report);
  RunTrapped([] { throw Stop("trapped without a passed type"); }, report);
  // Only errors of the type named in the brackets pass; invalid_argument is no Stop, so it is
  // reported like the rest.
  RunTrapped<Stop>([] { throw std::invalid_argument("still trapped"); }, report);
  EXPECT_EQ(reported, (std::vector<std::string>{"bad value", "unknown error", "trapped without a passed type",
                                                "still trapped"}));

  // A passed error is not reported as well, so the list stays at four.
  EXPECT_THROW(RunTrapped<Stop>([] { throw Stop("stop the run"); }, report), Stop);
  EXPECT_EQ(reported.size(), 4u);
}

}  // namespace
}  // namespace kvo
