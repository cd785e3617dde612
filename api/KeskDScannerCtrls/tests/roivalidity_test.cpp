// The region-of-interest pages' validity rules, case by case, with the localiser's trigger
// range and the rates worked out by hand.
#include <gtest/gtest.h>

#include "api/KeskDScannerCtrls/roivalidity.h"

namespace {

TEST(RoiValidity, FirstGeneration) {
  const struct {
    int z, y;
    RoiRates rates;
    UINT hint;
  } cases[] = {
      {3, 1, {200, 0, 25, 77}, kFieldOfViewNotSupportedId},  // Z 25% with Y 50%, whatever the rate
      {3, 0, {60, 0, 25, 77}, 0},
      {0, 0, {0, 0, 25, 77}, 0},                              // no scanner: unknown rate is valid
      {0, 0, {20, 0, 25, 77}, kRateTooLowId},
      {0, 0, {25.0, 0, 24.9, 77}, 0},                         // not below the minimum
      {0, 0, {24.2, 0, 25.1, 77}, kRateTooLowId},             // 26 > 25
      {0, 0, {80, 0, 25, 77}, kRateTooHighId},
      {0, 0, {80, 0, 25, 0}, 0},                              // no maximum
      {0, 0, {50, 0, 0, 77}, 0},                              // no minimum
      {0, 0, {24.5, 0, 24.7, 77}, kRateNotSupportedId},       // same rounded up, still below
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoiFirstGenerationHint(c.z, c.y, c.rates), c.hint)
        << c.rates.frameRate << " " << c.rates.minimumRate;
  }
}

TEST(RoiValidity, SecondGeneration) {
  const struct {
    RoiRates rates;
    UINT hint;
  } cases[] = {
      {{20, 0, 25, 77}, kRateTooLowId},
      {{200, 40, 25, 77}, 0},
      {{200, 200.0 / 3, 25, 77}, 0},  // maximum 77 Hz: 200 / 3 = 66.7
      {{30, 0, 25, 77}, 0},           // no effective rate
      {{0, 0, 0, 77}, 0},
      {{200, 20, 25, 77}, kRateNotSupportedId},
  };
  for (const auto& c : cases) EXPECT_EQ(RoiSecondGenerationHint(c.rates), c.hint) << c.rates.effectiveRate;
}

}  // namespace
