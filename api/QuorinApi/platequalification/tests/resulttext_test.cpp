// The final state's result message: the deviation in the user's numbers, the condition number in
// the program's, and which advice follows for which values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api/QuorinApi/platequalification/mplatequalificationstatefinal.h"
#include "framework/core/tests/support/testtext.h"

namespace {

const char kDeviationHigh[] =
    "\nWarning: deviation is high.\nChoose Retry to restart the procedure, or Accept to use this "
    "qualification anyway.";
const char kConditionHigh[] =
    "\nWarning: condition number is high.\nChoose Retry to restart the procedure, or Accept to "
    "use this qualification anyway.";
const char kChoose[] = "\nChoose Accept to use this qualification or Retry to restart the procedure.";

TEST(PlateResultText, TheDeviationTakesTheUsersDecimalSeparator) {
  EXPECT_EQ(testtext::Utf8(MPlateQualificationStateFinal::FormatDeviation(0.1234, _T("de-DE"))),
            "Deviation (sigma):\n  0,123 mm\n");
  EXPECT_EQ(testtext::Utf8(MPlateQualificationStateFinal::FormatDeviation(0.1236, _T("en-US"))),
            "Deviation (sigma):\n  0.124 mm\n");
}

TEST(PlateResultText, TheAdviceFollowsTheDeviationFirstThenTheConditionNumber) {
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

}  // namespace
