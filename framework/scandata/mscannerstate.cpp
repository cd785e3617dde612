/*
 * Moves the settings of a three-channel laser line scanner to and from two stored forms: a binary
 * record that starts with its version, and a tagged group. Both readers accept older layouts, take
 * what the record holds and let SetOlderFormDefaults fill in the exposure times and, where it is
 * missing, the channel mask. They read straight into the object, so a read that fails part-way can
 * leave a mix of old and new values.
 */
#include "framework/scandata/mscannerstate.h"

#include <algorithm>

namespace {

const TCHAR* const kIntensityTags[MScannerState::kChannelCount] = {
    _T("Laser Intensity Channel 0"), _T("Laser Intensity Channel 1"),
    _T("Laser Intensity Channel 2")};
const TCHAR* const kExposureTags[MScannerState::kChannelCount] = {
    _T("Exposure Time Channel 0"), _T("Exposure Time Channel 1"), _T("Exposure Time Channel 2")};

}  // namespace

void MScannerState::SetAllLaserIntensities(int value) {
  for (LONG& intensity : m_laserIntensity) intensity = value;
}

bool MScannerState::SetLaserIntensity(unsigned channel, int value) {
  // The parameter is unsigned, so a negative argument arrives as a huge number and this one
  // comparison refuses it too.
  if (channel >= kChannelCount) return false;
  m_laserIntensity[channel] = value;
  return true;
}

bool MScannerState::SetExposureTime(unsigned channel, int value) {
  if (channel >= kChannelCount) return false;
  m_exposureTime[channel] = value;
  return true;
}

int MScannerState::GetMaxLaserIntensity() const {
  return *std::max_element(m_laserIntensity, m_laserIntensity + kChannelCount);
}

void MScannerState::SetOlderFormDefaults(bool withMask) {
  for (LONG& exposure : m_exposureTime) exposure = 1;
  // 7 is binary 111, the bits of channels 0 to 2. A caller whose record brought its own mask
  // passes false so that the mask just read survives.
  if (withMask) m_channelModeMask = 7;
}

bool MScannerState::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  // The &= evaluates its right side even when ok is already false, so the later fields are still
  // attempted after a failure.
  ok &= filer.WriteBool(m_power);
  for (LONG intensity : m_laserIntensity) ok &= filer.WriteLong(intensity);
  ok &= filer.WriteLong(m_channelModeMask);
  for (LONG exposure : m_exposureTime) ok &= filer.WriteLong(exposure);
  ok &= filer.WriteBool(m_dlpcEnabled);
  return ok;
}

bool MScannerState::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 4) return false;
  bool ok = filer.ReadBool(&m_power);
  // Version 1 holds a single intensity, which goes to all three channels, and ends there.
  if (version == 1) {
    LONG intensity = 0;
    ok &= filer.ReadLong(&intensity);
    SetAllLaserIntensities(intensity);
    SetOlderFormDefaults(true);
    return ok;
  }
  for (LONG& intensity : m_laserIntensity) ok &= filer.ReadLong(&intensity);
  ok &= filer.ReadLong(&m_channelModeMask);
  if (version >= 3) {
    for (LONG& exposure : m_exposureTime) ok &= filer.ReadLong(&exposure);
  } else {
    SetOlderFormDefaults(false);
  }
  if (version >= 4) ok &= filer.ReadBool(&m_dlpcEnabled);
  return ok;
}

bool MScannerState::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MScannerState::Read(MFilerTagged& filer, const MString& tag, const MScannerState& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands on the left so that the opened group is closed even when its fields could not
  // be read.
  return filer.EndGroup() && ok;
}

bool MScannerState::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteBool(_T("Power"), m_power);
  for (int c = 0; c < kChannelCount; ++c) {
    ok &= filer.WriteLong(kIntensityTags[c], m_laserIntensity[c]);
  }
  ok &= filer.WriteLong(_T("Channel Mode Mask"), m_channelModeMask);
  ok &= filer.WriteLong(_T("Version"), kClassVersion.GetVersion());
  for (int c = 0; c < kChannelCount; ++c) {
    ok &= filer.WriteLong(kExposureTags[c], m_exposureTime[c]);
  }
  ok &= filer.WriteBool(_T("DLPC Enabled"), m_dlpcEnabled);
  return ok;
}

bool MScannerState::ReadImpTagged(MFilerTagged& filer, const MScannerState& deflt) {
  if (!filer.ReadBool(_T("Power"), &m_power, deflt.m_power)) return false;
  LONG single = 0;
  // The undivided tag marks the oldest form, so it is tried before the per-channel ones: a stored
  // 40 gives intensities 40, 40, 40 with exposure times 1 and mask 7.
  if (filer.ReadLong(_T("Laser Intensity"), &single, deflt.GetMaxLaserIntensity())) {
    SetAllLaserIntensities(single);
    SetOlderFormDefaults(true);
    return true;
  }
  bool ok = true;
  for (int c = 0; c < kChannelCount; ++c) {
    ok &= filer.ReadLong(kIntensityTags[c], &m_laserIntensity[c], deflt.m_laserIntensity[c]);
  }
  ok &= filer.ReadLong(_T("Channel Mode Mask"), &m_channelModeMask, deflt.m_channelModeMask);
  if (!ok) return false;
  LONG version = 0;
  if (!filer.ReadLong(_T("Version"), &version, 0)) {
    SetOlderFormDefaults(false);
    return true;
  }
  for (int c = 0; c < kChannelCount; ++c) {
    ok &= filer.ReadLong(kExposureTags[c], &m_exposureTime[c], deflt.m_exposureTime[c]);
  }
  if (version >= 4) ok &= filer.ReadBool(_T("DLPC Enabled"), &m_dlpcEnabled, m_dlpcEnabled);
  return ok;
}
