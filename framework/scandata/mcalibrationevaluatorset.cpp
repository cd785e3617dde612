/*
 * Routes each conversion to the evaluator of its channel, once SetScanner has handed out the maps.
 * A channel without a map cannot initialise, so its conversions give false or 0.
 */
#include "framework/scandata/mcalibrationevaluatorset.h"

#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscanstripepixel.h"

void MCalibrationEvaluatorSet::SetScanner(const MQuorinScanner& scanner) {
  m_scanner = &scanner;
  const int count = scanner.GetChannelCount();
  // All three evaluators are rebound, so no map of an earlier scanner stays in use: with two
  // channels, evaluator 2 gets null.
  for (int i = 0; i < kChannels; ++i)
    m_evaluators[i].SetMap(i < count ? &scanner.GetCalibrationMap(i) : nullptr);
}

bool MCalibrationEvaluatorSet::ConvertPoint(const MPoint2D& pixel, MPoint3D& out,
                                            double temperature, int channel, int mode) {
  return IsChannel(channel) &&
         m_evaluators[channel].ConvertPoint(pixel, out, temperature, mode);
}

bool MCalibrationEvaluatorSet::ConvertPixel(const MScanPixel& pixel, MScanPoint2D& point,
                                            double temperature, int channel, int mode) {
  return IsChannel(channel) &&
         m_evaluators[channel].ConvertPixel(pixel, point, temperature, mode);
}

int MCalibrationEvaluatorSet::ConvertStripe(const MScanStripePixel& pixels,
                                            MScanStripe2D& stripe, int mode) {
  const LONG channel = pixels.GetChannelNumber();
  // Distinct from 0, which means a valid channel that converted no points.
  if (!IsChannel(channel)) return -1;
  return m_evaluators[channel].ConvertStripe(pixels, stripe, mode);
}
