/*
 * Compares rates in a fixed order, so the first rule that fails picks the hint.
 */
#include "api/KeskDScannerCtrls/roivalidity.h"

#include <cmath>

UINT RoiFirstGenerationHint(int zPosition, int yPosition, const RoiRates& rates) {
  // Z at 25% with Y at 50%.
  if (zPosition == 3 && yPosition == 1) return kFieldOfViewNotSupportedId;
  if (rates.frameRate == 0) return 0;
  if (std::ceil(rates.minimumRate) > std::ceil(rates.frameRate)) return kRateTooLowId;
  if (rates.maximumRate > 0 && rates.frameRate > rates.maximumRate) return kRateTooHighId;
  // Catches what rounding hid above: a minimum of 10.5 and a rate of 10.2 both round up to 11, yet
  // the rate is too small.
  if (rates.minimumRate == 0 || rates.frameRate >= rates.minimumRate) return 0;
  return kRateNotSupportedId;
}

UINT RoiSecondGenerationHint(const RoiRates& rates) {
  if (rates.minimumRate > rates.frameRate) return kRateTooLowId;
  if (rates.effectiveRate == 0 || rates.effectiveRate >= rates.minimumRate) return 0;
  return kRateNotSupportedId;
}
