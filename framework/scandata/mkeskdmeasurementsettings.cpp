/*
 * Holds a table that ties each plain setting to its flag number, its tag and its member pointer,
 * and drives reading, writing and merging from it. The trigger settings and the laser profiles are
 * handled by hand beside the table. A read first clears the flags and then sets one for each
 * member it got, with the older pixel window mapped to percentages. A write fills the gaps from a
 * default object, whose values come from the converter, so this code and the converter depend on
 * each other.
 */
#include "framework/scandata/mkeskdmeasurementsettings.h"

#include <variant>

#include "framework/filers/mtaggedfields.h"
#include "framework/scandata/mkeskdmeasurementsettingsconverter.h"

namespace {

using Settings = MKeskDMeasurementSettings;
using SettingsMember = std::variant<BYTE Settings::*, LONG Settings::*, bool Settings::*,
                            ULONG Settings::*, USHORT Settings::*>;

// A new plain member needs an entry here, or it is neither read, written nor merged; its position
// in the table is its position in the document.
struct SettingsField {
  int index;
  const TCHAR* tag;
  SettingsMember member;
};

// Members 1 to 43 in document order.
const SettingsField kSettingsFields[] = {
    {1, _T("VideoWin_ROIPercentX"), &Settings::VideoWin_ROIPercentX},
    {2, _T("VideoWin_ROIPercentY"), &Settings::VideoWin_ROIPercentY},
    {3, _T("IntensityLUTType"), &Settings::IntensityLUTType},
    {4, _T("IntensityGain01234"), &Settings::IntensityGain01234},
    {5, _T("IntensityOffset"), &Settings::IntensityOffset},
    {6, _T("IntensityLowLight"), &Settings::IntensityLowLight},
    {7, _T("RowDelay"), &Settings::RowDelay},
    {8, _T("FrameDelay"), &Settings::FrameDelay},
    {10, _T("TrigrActiveState"), &Settings::TrigrActiveState},
    {11, _T("TrigrSinglePulseDelay_mcs"), &Settings::TrigrSinglePulseDelay_mcs},
    {12, _T("TrigrSinglePulseWidth_mcs"), &Settings::TrigrSinglePulseWidth_mcs},
    {13, _T("TrigrRepeatPulseDelay_mcs"), &Settings::TrigrRepeatPulseDelay_mcs},
    {14, _T("TrigrRepeatPulseWidth_mcs"), &Settings::TrigrRepeatPulseWidth_mcs},
    {15, _T("TrigrRepeatPulseCount"), &Settings::TrigrRepeatPulseCount},
    {16, _T("SubsamplMode"), &Settings::SubsamplMode},
    {17, _T("SubsamplHSub"), &Settings::SubsamplHSub},
    {18, _T("SubsamplVSub"), &Settings::SubsamplVSub},
    {19, _T("SubsamplHAvr"), &Settings::SubsamplHAvr},
    {20, _T("SubsamplVAvr"), &Settings::SubsamplVAvr},
    {21, _T("HWImgComprMethod"), &Settings::HWImgComprMethod},
    {22, _T("HWImgComprFixedThreshold"), &Settings::HWImgComprFixedThreshold},
    {23, _T("HWImgComprDynamicThreshold"), &Settings::HWImgComprDynamicThreshold},
    {24, _T("HWImgComprMaxSegmentWidth"), &Settings::HWImgComprMaxSegmentWidth},
    {25, _T("HWImgComprMaxSegmentsPerLine"), &Settings::HWImgComprMaxSegmentsPerLine},
    {26, _T("SpotLaserMode"), &Settings::SpotLaserMode},
    {27, _T("SpotLaserAutoMinPower"), &Settings::SpotLaserAutoMinPower},
    {28, _T("SpotLaserAutoMaxPower"), &Settings::SpotLaserAutoMaxPower},
    {29, _T("SpotLaserAvrSamples"), &Settings::SpotLaserAvrSamples},
    {30, _T("DLPC_RSW"), &Settings::DLPC_RSW},
    {31, _T("DLPC_UE_THRESHOLD"), &Settings::DLPC_UE_THRESHOLD},
    {32, _T("DLPC_UE_TARGETLP"), &Settings::DLPC_UE_TARGETLP},
    {33, _T("DLPC_OE_THRESHOLD"), &Settings::DLPC_OE_THRESHOLD},
    {34, _T("DLPC_OE_TARGETINT"), &Settings::DLPC_OE_TARGETINT},
    {35, _T("DLPC_TARGETINT"), &Settings::DLPC_TARGETINT},
    {36, _T("DLPC_SPIKETOLINTERVAL"), &Settings::DLPC_SPIKETOLINTERVAL},
    {37, _T("DLPC_VISEL"), &Settings::DLPC_VISEL},
    {38, _T("DLPC_GREEDY"), &Settings::DLPC_GREEDY},
    {39, _T("DLPC_FREEZE"), &Settings::DLPC_FREEZE},
    {40, _T("DLPC_PEAK_WIDTH"), &Settings::DLPC_PEAK_WIDTH},
    {41, _T("DLPC_MAX_LP"), &Settings::DLPC_MAX_LP},
    {42, _T("LaserPowerRange"), &Settings::LaserPowerRange},
    {43, _T("ExposureRange_us"), &Settings::ExposureRange_us},
};

struct Copier {
  Settings& to;
  const Settings& from;
  template <class T>
  void operator()(T Settings::*m) const {
    to.*m = from.*m;
  }
};

// The ROI percentages of the old window form (width of 600 and height of 1024 pixels full).
BYTE RoiPercentX(LONG width) { return width / 600.0 < 0.75 ? 50 : 100; }
// The limits lie halfway between the steps 24, 50, 77 and 100, so the nearest step is taken. A
// height of 512 gives 0.5 and thus 50; 906 gives about 0.8848 and thus 77, while 907 gives 100.
BYTE RoiPercentY(LONG height) {
  const double r = height / 1024.0;
  if (r < 0.37) return 24;
  if (r < 0.635) return 50;
  if (r < 0.885) return 77;
  return 100;
}

}  // namespace

// The converter overwrites the values of the header's initialisers, so a changed default belongs
// in the converter or in the device info it reads.
MKeskDMeasurementSettings::MKeskDMeasurementSettings() {
  MKeskDMeasurementSettingsConverter::GetDefaultMeasurementSettings(*this);
}

void MKeskDMeasurementSettings::UnsetAll() {
  for (bool& flag : m_set) flag = false;
}

// Flags are only added: a member unset in other keeps both its value and its flag here.
void MKeskDMeasurementSettings::CopySetValuesFrom(const MKeskDMeasurementSettings& other) {
  for (const SettingsField& field : kSettingsFields) {
    if (!other.m_set[field.index]) continue;
    std::visit(Copier{*this, other}, field.member);
    m_set[field.index] = true;
  }
  if (other.m_set[kLaserProfiles]) {
    m_laserProfiles = other.m_laserProfiles;
    m_set[kLaserProfiles] = true;
  }
}

bool MKeskDMeasurementSettings::Read(MFilerTagged& filer, const MString& tag,
                                     const MKeskDMeasurementSettings& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MKeskDMeasurementSettings::Write(MFilerTagged& filer, const MString& tag) const {
  return filer.BeginGroup(tag) && WriteImpTagged(filer) && filer.EndGroup();
}

bool MKeskDMeasurementSettings::ReadImpTagged(MFilerTagged& filer,
                                              const MKeskDMeasurementSettings& deflt) {
  // Clearing first means that a refused version leaves no flag set, though the old values remain
  // in the members.
  UnsetAll();
  LONG version = 0;
  if (!filer.ReadLong(_T("Version"), &version, 0) || version > kTaggedVersion) return false;
  bool result = true;
  // Before version 4 the trigger group may be absent without failing the read; only its flag stays
  // clear.
  if (m_trigger.Read(filer, _T("TriggerSettingsFromLocaliser"), deflt.m_trigger)) {
    m_set[kTriggerSettings] = true;
  } else if (version >= 4) {
    result = false;
  }
  // A failed field clears its own flag and the result, but the fields after it are still read.
  auto readField = [&](const SettingsField& field) {
    const bool ok = std::visit(MTaggedFieldReader<Settings>{filer, *this, deflt, field.tag}, field.member);
    m_set[field.index] = ok;
    result = ok && result;
  };
  auto readRange = [&](int first, int last) {
    for (const SettingsField& field : kSettingsFields) {
      if (field.index >= first && field.index <= last) readField(field);
    }
  };
  // Versions 0 and 1 store a pixel window instead of percentages. A width of 450 is 0.75 of 600
  // and gives 100, while 449 gives 50. The corner does not enter the percentages, but a failed
  // read of it still leaves both flags clear.
  if (version < 2) {
    LONG x1 = 0, y1 = 0, width = 0, height = 0;
    bool ok = filer.ReadLong(_T("VideoWin_x1"), &x1, 0);
    ok = filer.ReadLong(_T("VideoWin_y1"), &y1, 0) && ok;
    ok = filer.ReadLong(_T("VideoWin_W"), &width, 600) && ok;
    ok = filer.ReadLong(_T("VideoWin_H"), &height, 1024) && ok;
    if (ok) {
      VideoWin_ROIPercentX = RoiPercentX(width);
      VideoWin_ROIPercentY = RoiPercentY(height);
      m_set[1] = m_set[2] = true;
    } else {
      result = false;
    }
  } else {
    readRange(1, 2);
  }
  ULONG dropped = 0;
  readRange(3, 8);
  // Older data has this value between members 8 and 10; it is dropped, and a failure to read it
  // does not count.
  if (version < 6) filer.ReadULong(_T("TrigrMode"), &dropped, 0);
  readRange(10, 15);
  if (version < 5) filer.ReadULong(_T("TrigrSkipCount"), &dropped, 0);
  readRange(16, 41);
  // Below version 4 both ranges stay unset, so the converter keeps the scanner's own.
  if (version >= 4) readRange(42, 43);
  // The fallback is a fresh list, not the one in deflt.
  if (m_laserProfiles.Read(filer, _T("LaserProfiles"), MLaserProfileSettingsList())) {
    m_set[kLaserProfiles] = true;
  } else if (version >= 4) {
    result = false;
  }
  return result;
}

bool MKeskDMeasurementSettings::WriteImpTagged(MFilerTagged& filer) const {
  // An unset member is written with its value from d, so a later read of this group finds it and
  // marks it as set.
  const MKeskDMeasurementSettings d;
  if (!filer.WriteLong(_T("Version"), kTaggedVersion)) return false;
  const MTriggerSettingsForScanner& trigger = m_set[kTriggerSettings] ? m_trigger : d.m_trigger;
  if (!trigger.Write(filer, _T("TriggerSettingsFromLocaliser"))) return false;
  for (const SettingsField& field : kSettingsFields) {
    const Settings& source = m_set[field.index] ? *this : d;
    if (!std::visit(MTaggedFieldWriter<Settings>{filer, source, field.tag}, field.member)) return false;
  }
  const MLaserProfileSettingsList& list = m_set[kLaserProfiles] ? m_laserProfiles : d.m_laserProfiles;
  return list.Write(filer, _T("LaserProfiles"));
}
