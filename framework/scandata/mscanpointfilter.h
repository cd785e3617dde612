// MScanPointFilter: the limits by which the stripe filters of MScanStripe2D accept points.
#pragma once

#include "platform/types/wintypes.h"

class MScanPointFilter {
 public:
  // Channels the mask can address: 0 to 31.
  static constexpr LONG kChannelCount = 32;

  // minIntensity, maxIntensity: negative for no bound; minQuality: 0 or negative for no bound;
  // channelMask: bit c enables channel c; minSpacing: negative for no thinning; infoMode: 0
  // accepts every point, 1 points whose Info bit 7 is set, any other value none.
  MScanPointFilter(double minIntensity, double maxIntensity, double minQuality, ULONG channelMask,
                   double minSpacing, ULONG infoMode)
      : m_minIntensity(minIntensity), m_maxIntensity(maxIntensity), m_minQuality(minQuality),
        m_channelMask(channelMask), m_minSpacing(minSpacing), m_infoMode(infoMode) {}

  double GetMinIntensity() const { return m_minIntensity; }
  double GetMaxIntensity() const { return m_maxIntensity; }
  double GetMinQuality() const { return m_minQuality; }
  ULONG GetChannelMask() const { return m_channelMask; }
  double GetMinSpacing() const { return m_minSpacing; }
  ULONG GetInfoMode() const { return m_infoMode; }

  // Bit (channel AND 31) of the channel mask.
  bool IsChannelEnabled(LONG channel) const {
    return ((m_channelMask >> (static_cast<ULONG>(channel) & 31u)) & 1u) != 0;
  }

 private:
  double m_minIntensity;
  double m_maxIntensity;
  double m_minQuality;
  ULONG m_channelMask;
  double m_minSpacing;
  ULONG m_infoMode;
};
