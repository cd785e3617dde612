// MCalibrationEvaluatorSet: the per-channel converters of one scanner (channels 0 to 2), bound
// to the calibration maps of a scanner description that must outlive the set.
#pragma once

#include "framework/scandata/mcalibrationevaluator.h"

class MQuorinScanner;

class MCalibrationEvaluatorSet {
 public:
  static constexpr int kChannels = 3;

  MCalibrationEvaluatorSet() = default;
  explicit MCalibrationEvaluatorSet(const MQuorinScanner& scanner) { SetScanner(scanner); }
  MCalibrationEvaluatorSet(const MCalibrationEvaluatorSet&) = delete;
  MCalibrationEvaluatorSet& operator=(const MCalibrationEvaluatorSet&) = delete;

  // Channels below the description's channel count get its maps; the others are unbound.
  void SetScanner(const MQuorinScanner& scanner);
  const MQuorinScanner* GetScanner() const { return m_scanner; }

  // A channel outside 0 to 2 fails (false).
  bool ConvertPoint(const MPoint2D& pixel, MPoint3D& out, double temperature, int channel,
                    int mode);
  bool ConvertPixel(const MScanPixel& pixel, MScanPoint2D& point, double temperature,
                    int channel, int mode);
  // Through the converter of the pixel stripe's channel; -1 for a channel outside 0 to 2.
  int ConvertStripe(const MScanStripePixel& pixels, MScanStripe2D& stripe, int mode);

 private:
  static bool IsChannel(int channel) { return channel >= 0 && channel < kChannels; }

  MCalibrationEvaluator m_evaluators[kChannels];
  const MQuorinScanner* m_scanner = nullptr;
};
