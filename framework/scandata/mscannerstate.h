// MScannerState: the laser and exposure state the scanner driver keeps for a three-channel
// line scanner (laser power flag, per-channel intensity and exposure time, the mask of active
// channels, DLP control), with its binary form and its tagged form (group "State" of the
// scanner state file).
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MScannerState {
 public:
  static constexpr MClassVersion kClassVersion{_T("MScannerState"), 4};
  static constexpr int kChannelCount = 3;

  MScannerState() = default;
  MScannerState(const MScannerState&) = default;
  MScannerState& operator=(const MScannerState&) = default;

  bool GetPower() const { return m_power; }
  void SetPower(bool power) { m_power = power; }
  bool GetDLPCEnabled() const { return m_dlpcEnabled; }
  void SetDLPCEnabled(bool enabled) { m_dlpcEnabled = enabled; }
  void SetAllLaserIntensities(int value);
  // The caller keeps the channel in 0..2.
  int GetLaserIntensity(int channel) const { return m_laserIntensity[channel]; }
  int GetExposureTime(int channel) const { return m_exposureTime[channel]; }
  // False and nothing changed for a channel above 2.
  bool SetLaserIntensity(unsigned channel, int value);
  bool SetExposureTime(unsigned channel, int value);
  int GetMaxLaserIntensity() const;
  // Bit c set: channel c is active.
  int GetChannelModeMask() const { return static_cast<int>(m_channelModeMask); }
  void SetChannelModeMask(int mask) { m_channelModeMask = mask; }

  // Version 4: Power, the three intensities, the mask, the three exposure times, DLPC. Reads
  // versions 1 to 4.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);
  // BeginGroup, WriteImpTagged/ReadImpTagged, EndGroup, all three; their AND.
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MScannerState& deflt);
  // "Power", the three "Laser Intensity Channel <c>", "Channel Mode Mask", "Version" 4, the
  // three "Exposure Time Channel <c>", "DLPC Enabled".
  bool WriteImpTagged(MFilerTagged& filer) const;
  // Also reads the older forms: a single "Laser Intensity", no "Version" (exposure times 1),
  // versions before 4 (no "DLPC Enabled"). Without "Power" the read fails.
  bool ReadImpTagged(MFilerTagged& filer, const MScannerState& deflt);

 private:
  // Older forms carry no exposure times or mask: exposures 1, all channels.
  void SetOlderFormDefaults(bool withMask);

  bool m_power = false;
  bool m_dlpcEnabled = false;
  LONG m_laserIntensity[kChannelCount] = {0, 0, 0};
  LONG m_channelModeMask = 7;
  LONG m_exposureTime[kChannelCount] = {1, 1, 1};
};
