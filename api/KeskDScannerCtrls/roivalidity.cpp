#include "api/KeskDScannerCtrls/roivalidity.h"

#include <cmath>

UINT RoiFirstGenerationHint(int zPosition, int yPosition, const RoiRates& rates) {
  // Z at 25% with Y at 50%.
  if (zPosition == 3 && yPosition == 1) return kFieldOfViewNotSupportedId;
  if (rates.frameRate == 0) return 0;
  if (std::ceil(rates.minimumRate) > std::ceil(rates.frameRate)) return kRateTooLowId;
  if (rates.maximumRate > 0 && rates.frameRate > rates.maximumRate) return kRateTooHighId;
  if (rates.minimumRate == 0 || rates.frameRate >= rates.minimumRate) return 0;
  return kRateNotSupportedId;
}

UINT RoiSecondGenerationHint(const RoiRates& rates) {
  if (rates.minimumRate > rates.frameRate) return kRateTooLowId;
  if (rates.effectiveRate == 0 || rates.effectiveRate >= rates.minimumRate) return 0;
  return kRateNotSupportedId;
}

int RoiStepPosition(double percent, const std::vector<double>& steps) {
  const int last = static_cast<int>(steps.size()) - 1;
  if (percent >= steps.front()) return 0;
  if (percent <= steps.back()) return last;
  int nearest = 0;
  for (int i = 1; i <= last; ++i) {
    if (std::fabs(steps[i] - percent) <= std::fabs(steps[nearest] - percent)) nearest = i;
  }
  return nearest;
}

double RoiEffectiveRate(double frameRate, double maximumRate) {
  if (maximumRate <= 0 || frameRate <= maximumRate) return frameRate;
  return frameRate / (std::floor(frameRate / maximumRate) + 1);
}
