// Whether the scan rate a region of interest gives suits the localiser's trigger range, as the
// region-of-interest pages judge it: the hint's string id, 0 when the choice is valid.
#pragma once

#include "platform/types/wintypes.h"

struct RoiRates {
  double frameRate = 0;     // the sensor's frame rate with the region, 0 when unknown
  double effectiveRate = 0; // second generation: the frame rate divided below the maximum
  double minimumRate = 0;   // the localiser's minimum trigger frequency
  double maximumRate = 0;   // the localiser's maximum trigger frequency
};

inline constexpr UINT kRateNotSupportedId = 12;
inline constexpr UINT kFieldOfViewNotSupportedId = 24;
inline constexpr UINT kRateTooLowId = 38;
inline constexpr UINT kRateTooHighId = 39;

// First generation, given the Z and Y trackbar positions. An unknown frame rate (no scanner)
// is valid before any rate is compared.
UINT RoiFirstGenerationHint(int zPosition, int yPosition, const RoiRates& rates);
// Second generation.
UINT RoiSecondGenerationHint(const RoiRates& rates);
