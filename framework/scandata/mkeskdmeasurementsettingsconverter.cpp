/*
 * Turns measurement settings into the device info of a KeskD scanner, using a stored device info
 * of the connected scanner as the base. That base must be set first, from an object, by handing
 * over a pointer or from XML; without it the window computation and the conversion return false.
 * The conversion copies the base, overwrites members whose flag is set and, if the laser profiles
 * are set, derives laser power and exposure from the selected one. The XML route wraps this
 * between reading a facet document and writing a device info document. The default settings come
 * from a default device info and need no base.
 */
#include "framework/scandata/mkeskdmeasurementsettingsconverter.h"

#include <atomic>
#include <cmath>

#include "framework/core/mdiagnosticsregistry.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "framework/scandata/mdevicemeasurementsettings.h"

namespace {

const TCHAR kDeviceInfoTag[] = _T("MDeviceInfoKeskD");

// Samples of the built-in intensity curve (index, value); entries between them are
// interpolated linearly, every entry from 945 on is 255.
const int kCurve[][2] = {{0, 0},     {1, 1},     {2, 1},     {4, 3},     {8, 6},     {16, 11},
                         {32, 22},   {64, 43},   {96, 62},   {128, 81},  {192, 113}, {256, 142},
                         {320, 166}, {384, 187}, {448, 204}, {512, 218}, {576, 229}, {640, 238},
                         {704, 244}, {768, 249}, {832, 252}, {896, 254}, {944, 254}, {945, 255},
                         {1023, 255}};

// Interpolates each stretch in integers, rounding to the nearest by adding half the divisor.
// Between (16, 11) and (32, 22), index 17 gives 11 + (11 * 1 * 2 + 16) / 32 = 12, where the exact
// value is 11.69. Inner samples are written twice with the same value, and the array must already
// have 1024 entries.
void FillCurve(MArray<BYTE>& lut) {
  const int samples = static_cast<int>(sizeof kCurve / sizeof kCurve[0]);
  for (int s = 0; s + 1 < samples; ++s) {
    const int i0 = kCurve[s][0], v0 = kCurve[s][1];
    const int i1 = kCurve[s + 1][0], v1 = kCurve[s + 1][1];
    for (int i = i0; i <= i1; ++i) {
      lut[i] = static_cast<BYTE>(v0 + ((v1 - v0) * (i - i0) * 2 + (i1 - i0)) / (2 * (i1 - i0)));
    }
  }
}

}  // namespace

void MKeskDMeasurementSettingsConverter::SetDeviceInfo(const MDeviceInfoKeskD& deviceInfo) {
  m_deviceInfo = std::make_unique<MDeviceInfoKeskD>(deviceInfo);
}

// Takes ownership of the pointer, which must come from new. Handing in the object already held
// does nothing, because reset would delete it and keep the dangling pointer. Null drops the base.
void MKeskDMeasurementSettingsConverter::AdoptDeviceInfo(MDeviceInfoKeskD* deviceInfo) {
  if (deviceInfo != m_deviceInfo.get()) m_deviceInfo.reset(deviceInfo);
}

bool MKeskDMeasurementSettingsConverter::SetDeviceInfoXml(const MString& xml) {
  MInFilerTaggedXml reader(xml, kSettingsDocumentRoot);
  MFilerTagged filer(&reader, nullptr);
  // Parsing into a local object keeps the former base when the XML cannot be read.
  MDeviceInfoKeskD info;
  if (!info.Read(filer, kDeviceInfoTag, MDeviceInfoKeskD())) return false;
  SetDeviceInfo(info);
  return true;
}

bool MKeskDMeasurementSettingsConverter::ComputeVideoWindow(
    const MKeskDMeasurementSettings& settings, MDeviceInfoDigitalChannel& channelInfo) const {
  if (!m_deviceInfo) return false;
  // 0 counts as 1, and anything above 100 as 100.
  auto clampPercent = [](BYTE p) { return p == 0 ? 1 : (p > 100 ? 100 : p); };
  const int pX = clampPercent(settings.VideoWin_ROIPercentX);
  const int pY = clampPercent(settings.VideoWin_ROIPercentY);
  const MDeviceInfoDigitalChannel& full = m_deviceInfo->GetChannelSettings();
  const int x1 = full.VideoWin_x1, y1 = full.VideoWin_y1;
  const int w = full.VideoWin_W, h = full.VideoWin_H;
  // Adding 0.5 before floor rounds to the nearest pixel: 77 percent of 1024 is 788.48 and gives
  // 788.
  const int width = static_cast<int>(std::floor(pX * w / 100.0 + 0.5));
  const int height = static_cast<int>(std::floor(pY * h / 100.0 + 0.5));
  // Centres the window and rounds the left edge up to a multiple of 4, with 0 moved on to 4. With
  // x1 = 0 and w = 600, 50 percent gives (150 + 3) & ~3 = 152.
  int left = (x1 + (w - width) / 2 + 3) & ~3;
  if (left == 0) left = 4;
  // The width too is rounded up to a multiple of 4. In the same window at 100 percent, left is 4
  // and 4 + 600 passes 600, so the loop cuts the width to 596. It goes no lower than 4.
  int alignedWidth = (width + 3) & ~3;
  // Rounding x1 and the width up separately can pass the full window's right edge.
  while (alignedWidth > 4 && left + alignedWidth > x1 + w) alignedWidth -= 4;
  channelInfo.VideoWin_x1 = static_cast<USHORT>(left);
  // Only the horizontal values are aligned to 4; the upper edge and the height are not.
  channelInfo.VideoWin_y1 = static_cast<USHORT>(y1 + (h - height) / 2);
  channelInfo.VideoWin_W = static_cast<USHORT>(alignedWidth);
  channelInfo.VideoWin_H = static_cast<USHORT>(height);
  return true;
}

bool MKeskDMeasurementSettingsConverter::ApplyToDeviceInfo(
    const MKeskDMeasurementSettings& settings, MDeviceInfoKeskD& deviceInfo,
    LONG scannerType) const {
  if (!m_deviceInfo) return false;
  deviceInfo = *m_deviceInfo;
  // Members the settings do not set keep the connected scanner's values.
  MDeviceInfoDigitalChannel channel = m_deviceInfo->GetChannelSettings();
  MDeviceInfoDigitalScanner scanner = m_deviceInfo->GetScannerSettings();
  const MKeskDMeasurementSettings& s = settings;
  auto set = [&](int index) { return s.IsSet(index); };
  // Both percentages are needed; with one alone the base window stays.
  if (set(1) && set(2) && !ComputeVideoWindow(s, channel)) return false;
  if (set(3) && s.IntensityLUTType != -1) BuildIntensityLut(channel.IntensityLUT, s.IntensityLUTType);
  if (set(4)) {
    channel.IntensityGain0 = channel.IntensityGain1 = channel.IntensityGain2 =
        channel.IntensityGain3 = s.IntensityGain01234;
  }
  if (set(5)) channel.IntensityOffset = s.IntensityOffset;
  if (set(6)) channel.IntensityLowLight = s.IntensityLowLight;
  if (set(7)) channel.RowDelay = s.RowDelay;
  if (set(8)) channel.FrameDelay = s.FrameDelay;
  if (set(10)) scanner.TrigrActiveState = s.TrigrActiveState;
  if (set(11)) scanner.TrigrSinglePulseDelay = s.TrigrSinglePulseDelay_mcs;
  if (set(12)) scanner.TrigrSinglePulseWidth = s.TrigrSinglePulseWidth_mcs;
  if (set(13)) scanner.TrigrRepeatPulseDelay = s.TrigrRepeatPulseDelay_mcs;
  if (set(14)) scanner.TrigrRepeatPulseWidth = s.TrigrRepeatPulseWidth_mcs;
  if (set(15)) scanner.TrigrRepeatPulseCount = s.TrigrRepeatPulseCount;
  if (set(16)) channel.SubsamplMode = s.SubsamplMode;
  if (set(17)) channel.SubsamplHSub = s.SubsamplHSub;
  if (set(18)) channel.SubsamplVSub = s.SubsamplVSub;
  if (set(19)) channel.SubsamplHAvr = s.SubsamplHAvr;
  if (set(20)) channel.SubsamplVAvr = s.SubsamplVAvr;
  if (set(21)) channel.HWImgComprMethod = s.HWImgComprMethod;
  if (set(22)) channel.HWImgComprFixedThreshold = s.HWImgComprFixedThreshold;
  if (set(23)) channel.HWImgComprDynamicThreshold = s.HWImgComprDynamicThreshold;
  if (set(24)) channel.HWImgComprMaxSegmentWidth = s.HWImgComprMaxSegmentWidth;
  if (set(25)) channel.HWImgComprMaxSegmentsPerLine = s.HWImgComprMaxSegmentsPerLine;
  if (set(26)) scanner.SpotLaserMode = s.SpotLaserMode;
  if (set(27)) scanner.SpotLaserAutoMinPower = s.SpotLaserAutoMinPower;
  if (set(28)) scanner.SpotLaserAutoMaxPower = s.SpotLaserAutoMaxPower;
  if (set(29)) scanner.SpotLaserAvrSamples = s.SpotLaserAvrSamples;
  if (set(30)) channel.DLPC_RSW = s.DLPC_RSW;
  if (set(31)) channel.DLPC_UE_THRESHOLD = s.DLPC_UE_THRESHOLD;
  if (set(32)) channel.DLPC_UE_TARGETLP = s.DLPC_UE_TARGETLP;
  if (set(33)) channel.DLPC_OE_THRESHOLD = s.DLPC_OE_THRESHOLD;
  if (set(34)) channel.DLPC_OE_TARGETINT = s.DLPC_OE_TARGETINT;
  if (set(35)) channel.DLPC_TARGETINT = s.DLPC_TARGETINT;
  if (set(36)) channel.DLPC_SPIKETOLINTERVAL = s.DLPC_SPIKETOLINTERVAL;
  if (set(37)) channel.DLPC_VISEL = s.DLPC_VISEL;
  if (set(38)) channel.DLPC_GREEDY = s.DLPC_GREEDY;
  if (set(39)) channel.DLPC_FREEZE = s.DLPC_FREEZE;
  if (set(40)) channel.DLPC_PEAK_WIDTH = s.DLPC_PEAK_WIDTH;
  if (set(41)) channel.DLPC_MAX_LP = s.DLPC_MAX_LP;
  // Only the low 16 bits are passed on; the default 4095 goes through unchanged.
  if (set(42)) channel.LaserPowerRange = static_cast<USHORT>(s.LaserPowerRange & 0xFFFF);
  if (set(43)) channel.ExposureRange_us = s.ExposureRange_us;
  if (set(MKeskDMeasurementSettings::kLaserProfiles)) {
    const MLaserProfileSettingsList& list = s.GetLaserProfiles();
    MLaserProfileSettings profile;
    list.GetProfile(list.GetSelectedProfileName(), profile);
    // Works on the ranges already in channel, so members 42 and 43 must be applied before the
    // profile. If they are unset, the base's ranges count.
    channel.LaserPower = LaserPowerFromPercentage(profile.GetLaserPower(), channel.LaserPowerRange);
    channel.IntergrationTime =
        ExposureFromPercentage(profile.GetExposureTime(), channel.ExposureRange_us, scannerType);
    channel.DLPCEnabled = profile.GetDLPCEnabled();
  }
  // Comes after member 10 so that the polarity of the trigger settings wins when both are set.
  if (set(MKeskDMeasurementSettings::kTriggerSettings)) {
    scanner.TrigrActiveState = s.GetTriggerSettings().GetPolarityActiveHigh();
  }
  deviceInfo.SetChannelSettings(channel);
  deviceInfo.SetScannerSettings(scanner);
  return true;
}

bool MKeskDMeasurementSettingsConverter::MeasurementSettingsXmlToDeviceInfoXml(
    const MString& facetXml, MString& deviceInfoXml, LONG scannerType) const {
  MScanningMeasurementFacetSettings facet;
  MDeviceInfoKeskD info;
  // Each step needs the one before, and deviceInfoXml is only passed on at the last, so an earlier
  // failure leaves it alone.
  if (!ReadScanningMeasurementFacetSettings(facetXml, facet)) return false;
  if (!ApplyToDeviceInfo(facet.GetMeasurementSettings(), info, scannerType)) return false;
  MOutFilerTaggedXml writer(kSettingsDocumentRoot);
  MFilerTagged filer(nullptr, &writer);
  if (!info.Write(filer, kDeviceInfoTag)) return false;
  return writer.GetDocument(&deviceInfoXml);
}

void MKeskDMeasurementSettingsConverter::GetDefaultMeasurementSettings(
    MKeskDMeasurementSettings& settings) {
  static std::atomic<bool> registered{false};
  // The exchange lets a single caller register the names, even when several threads build settings
  // at once.
  if (!registered.exchange(true)) {
    if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
      registry->RegisterClassName(_T("MKeskDMeasurementSettingsConverter"),
                                  _T("MKeskDMeasurementSettingsConverter"));
      registry->RegisterMethodName(_T("MKeskDMeasurementSettingsConverter"),
                                   _T("GetDefaultMeasurementSettings"),
                                   _T("GetDefaultMeasurementSettings"));
    }
  }
  // The MKeskDMeasurementSettings constructor calls this function, so a default-built settings
  // object must not be created here: it would recurse without end.
  const MDeviceInfoKeskD info;
  const MDeviceInfoDigitalChannel& c = info.GetChannelSettings();
  const MDeviceInfoDigitalScanner& sc = info.GetScannerSettings();
  MKeskDMeasurementSettings& s = settings;
  s.IntensityLUTType = 3;
  s.VideoWin_ROIPercentX = 100;
  s.VideoWin_ROIPercentY = 100;
  // The first of the four gains stands for all, as the settings have one gain value that
  // ApplyToDeviceInfo writes to the four.
  s.IntensityGain01234 = c.IntensityGain0;
  s.IntensityOffset = c.IntensityOffset;
  s.IntensityLowLight = c.IntensityLowLight;
  s.RowDelay = c.RowDelay;
  s.FrameDelay = c.FrameDelay;
  s.TrigrActiveState = sc.TrigrActiveState;
  s.TrigrSinglePulseDelay_mcs = sc.TrigrSinglePulseDelay;
  s.TrigrSinglePulseWidth_mcs = sc.TrigrSinglePulseWidth;
  s.TrigrRepeatPulseDelay_mcs = sc.TrigrRepeatPulseDelay;
  s.TrigrRepeatPulseWidth_mcs = sc.TrigrRepeatPulseWidth;
  s.TrigrRepeatPulseCount = sc.TrigrRepeatPulseCount;
  s.SubsamplMode = c.SubsamplMode;
  s.SubsamplHSub = c.SubsamplHSub;
  s.SubsamplVSub = c.SubsamplVSub;
  s.SubsamplHAvr = c.SubsamplHAvr;
  s.SubsamplVAvr = c.SubsamplVAvr;
  s.HWImgComprMethod = c.HWImgComprMethod;
  s.HWImgComprFixedThreshold = c.HWImgComprFixedThreshold;
  s.HWImgComprDynamicThreshold = c.HWImgComprDynamicThreshold;
  s.HWImgComprMaxSegmentWidth = c.HWImgComprMaxSegmentWidth;
  s.HWImgComprMaxSegmentsPerLine = c.HWImgComprMaxSegmentsPerLine;
  s.SpotLaserMode = sc.SpotLaserMode;
  s.SpotLaserAutoMinPower = sc.SpotLaserAutoMinPower;
  s.SpotLaserAutoMaxPower = sc.SpotLaserAutoMaxPower;
  s.SpotLaserAvrSamples = sc.SpotLaserAvrSamples;
  s.DLPC_RSW = c.DLPC_RSW;
  s.DLPC_UE_THRESHOLD = c.DLPC_UE_THRESHOLD;
  s.DLPC_UE_TARGETLP = c.DLPC_UE_TARGETLP;
  s.DLPC_OE_THRESHOLD = c.DLPC_OE_THRESHOLD;
  s.DLPC_OE_TARGETINT = c.DLPC_OE_TARGETINT;
  s.DLPC_TARGETINT = c.DLPC_TARGETINT;
  s.DLPC_SPIKETOLINTERVAL = c.DLPC_SPIKETOLINTERVAL;
  s.DLPC_VISEL = c.DLPC_VISEL;
  s.DLPC_GREEDY = c.DLPC_GREEDY;
  s.DLPC_FREEZE = c.DLPC_FREEZE;
  s.DLPC_PEAK_WIDTH = c.DLPC_PEAK_WIDTH;
  s.DLPC_MAX_LP = c.DLPC_MAX_LP;
  s.LaserPowerRange = c.LaserPowerRange;
  s.ExposureRange_us = c.ExposureRange_us;
  for (bool& flag : s.m_set) flag = true;
  // With the profiles unset, ApplyToDeviceInfo keeps the base's laser power, integration time and
  // DLPC state.
  s.m_set[MKeskDMeasurementSettings::kLaserProfiles] = false;
}

bool MKeskDMeasurementSettingsConverter::BuildIntensityLut(MArray<BYTE>& lut, LONG lutType) {
  // Checked before SetSize, so a refused type leaves the table as it was.
  if (lutType < 0 || lutType > 3) return false;
  lut.SetSize(1024);
  switch (lutType) {
    case 0:
      // One step per entry up to 255, then flat.
      for (int i = 0; i < 1024; ++i) lut[i] = static_cast<BYTE>(i < 256 ? i : 255);
      return true;
    case 1:
      // Half the slope: 510 and 511 both give 255, so the flat part joins without a jump.
      for (int i = 0; i < 1024; ++i) lut[i] = static_cast<BYTE>(i < 512 ? i / 2 : 255);
      return true;
    case 2:
      // The last entry, 1023 / 4, is 255, so this line needs no flat part.
      for (int i = 0; i < 1024; ++i) lut[i] = static_cast<BYTE>(i / 4);
      return true;
    case 3:
      FillCurve(lut);
      return true;
    default:
      return false;
  }
}
