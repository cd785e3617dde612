// The final state's result message: the deviation in the user's numbers, the condition number in
// the program's, and which advice follows for which values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "api/QuorinApi/platequalification/mplatequalificationstatefinal.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tests/support/testtext.h"

namespace {

// Each of the three advice texts starts with its own newline. FormatDeviation already ends its
// line with one, so the two together make the blank line before the advice.
const char kDeviationHigh[] =
    "\nWarning: deviation is high.\nChoose Retry to restart the procedure, or Accept to use this "
    "qualification anyway.";
const char kConditionHigh[] =
    "\nWarning: condition number is high.\nChoose Retry to restart the procedure, or Accept to "
    "use this qualification anyway.";
const char kChoose[] = "\nChoose Accept to use this qualification or Retry to restart the procedure.";

// 0.1236 must become 0.124: cutting off after three decimals would give 0.123, so the two values
// tell rounding from truncation as well as comma from point.
TEST(PlateResultText, TheDeviationTakesTheUsersDecimalSeparator) {
  EXPECT_EQ(testtext::Utf8(MPlateQualificationStateFinal::FormatDeviation(0.1234, _T("de-DE"))),
            "Deviation (sigma):\n  0,123 mm\n");
  EXPECT_EQ(testtext::Utf8(MPlateQualificationStateFinal::FormatDeviation(0.1236, _T("en-US"))),
            "Deviation (sigma):\n  0.124 mm\n");
}

TEST(PlateResultText, TheAdviceFollowsTheDeviationFirstThenTheConditionNumber) {
  // {100, 0.6} is too high in both values and gets the deviation advice, which shows the order. A
  // deviation of 0.5 and a condition number of 50 still count as good, while 0.6, 51 and even 50.5
  // do not.
  const struct {
    double condition, deviation;
    const char* advice;
  } cases[] = {
      {100, 0.6, kDeviationHigh}, {51, 0.5, kConditionHigh}, {50, 0.5, kChoose},
      {50.5, 0.01, kConditionHigh}, {12, 0.02, kChoose},
  };
  for (const auto& c : cases) {
    const std::string text = testtext::Utf8(
        MPlateQualificationStateFinal::ResultMessage(c.condition, c.deviation, _T("de-DE")));
    // rfind with position 0 can match at the start only, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(text.rfind("Qualification completed.\n\nCondition number:\n  ", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(c.advice)) << c.condition << " " << c.deviation << ": " << text;
  }
  // The condition number in the program's numbers, rounded to a whole number.
  EXPECT_EQ(testtext::Utf8(MPlateQualificationStateFinal::ResultMessage(1234.5678, 0.25,
                                                                        _T("de-DE"))),
            std::string("Qualification completed.\n\nCondition number:\n  1235\n"
                        "Deviation (sigma):\n  0,250 mm\n") +
                kConditionHigh);
}

// What the user reads for each outcome of the fit: the text of the error's code; a result that
// is not a number is no solution.
TEST(PlateResultText, EachFitOutcomeNamesItsReason) {
  // Format in the loop needs this formatter registered first to turn an error code into its
  // sentence.
  GetErrorFormatter()->AddFormatter(MErrorFormatterResource::GetInstance());
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // Status 0 alone does not make a result usable: both numbers must also be finite, so NaN or an
  // infinity in either gives the same reason as status 6, 7 or 8. Status 10 is checked after the
  // loop.
  const struct {
    int status;
    double condition, deviation;
    const char* reason;  // null: a usable result
  } cases[] = {
      {0, 12, 0.02, nullptr},
      {1, 0, 0, "Input data was invalid."},
      {2, 0, 0, "Insufficient memory."},
      {3, 0, 0, "An internal error occurred in the calculation."},
      {4, 0, 0, "An internal error occurred in the calculation."},
      {5, 0, 0, "The calculation was canceled by the user."},
      {6, 0, 0, "No solution could be found."},
      {7, 0, 0, "No solution could be found."},
      {8, 0, 0, "No solution could be found."},
      {9, 0, 0, "Input data was invalid."},
      {11, 0, 0, "An internal error occurred."},
      {-1, 0, 0, "An internal error occurred."},
      {0, kNaN, 0.02, "No solution could be found."},
      {0, 12, kNaN, "No solution could be found."},
      {0, kInfinity, 0.02, "No solution could be found."},
      {0, 12, -kInfinity, "No solution could be found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.condition << " " << c.deviation);
    const TCHAR* error =
        MPlateQualificationStateFinal::CalculationError(c.status, c.condition, c.deviation);
    if (c.reason == nullptr) {
      EXPECT_EQ(error, nullptr);
      continue;
    }
    // ASSERT leaves the test at a null code, so ThrowError is not reached with one.
    ASSERT_NE(error, nullptr);
    try {
      // Throwing the code under its class and method name builds the exception that Format takes;
      // the null second argument asks for no list of error codes.
      ThrowError(_T("MPlateQualificationStateFinal"), _T("CalculateQualification"), error);
    } catch (const MException& exception) {
      EXPECT_EQ(testtext::Utf8(GetErrorFormatter()->Format(exception, nullptr)), c.reason);
    }
  }
  // Decompose has no text of its own.
  EXPECT_EQ(testtext::Utf8(MPlateQualificationStateFinal::CalculationError(10, 0, 0)), "Decompose");
}

}  // namespace
