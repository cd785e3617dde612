/*
 * Reads laser profiles out of measurement settings documents, wraps them in COM objects and
 * applies one to the sensor. Each COM operation runs its body inside AtBoundary, so helpers report
 * failure by throwing and never hand an HRESULT upwards. Applying goes from the client's object
 * through its XML text to MLaserProfileSettings, then to device units in DynamicSettings, then to
 * the scanner module and the controller. The device settings are stored only after every command
 * has gone through.
 */
#include "scanserver/KeskDscanner/objects/mkeskdlaserprofiles.h"

#include <algorithm>
#include <cmath>

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "platform/com/comobject.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/ccomdynamicsettingsprofilekeskd.h"
#include "scanserver/KeskDscanner/objects/comboundary.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"

namespace {

constexpr int kSensorVinta = 1;

// Supplies the class, interface and method name for the error information. Argument checks belong
// inside body, since a throw outside it would leave the COM method as a C++ exception.
template <class F>
HRESULT AtBoundary(const TCHAR* method, F body) {
  return AtComBoundary(CLSID_CoKeskD, kFlowClass_CCoKeskD, method, IID_DICoKeskDLaserProfiles, body);
}

// min(range, trunc(max(0, percent) × range / 100)), computed in floating point.
double PercentOf(double percent, double range) {
  // 12.5 percent of 1023 is 127.875 and gives 127; 150 percent gives the range itself, and a
  // negative percentage gives 0.
  return std::min(range, std::trunc(std::max(0.0, percent) * range / 100.0));
}

}  // namespace

MKeskDMeasurementSettings MKeskDLaserProfiles::ReadMeasurementSettings(BSTR document) {
  FLOW_STATIC_METHOD(CCoKeskD, "ReadMeasurementSettings");
  MScanningMeasurementFacetSettings read;
  if (!ReadScanningMeasurementFacetSettings(MString::FromBSTR(document), read)) {
    FLOW_THROW_ERROR("Read");
  }
  return read.GetMeasurementSettings();
}

CComPtr<IUnknown> MKeskDLaserProfiles::CloneDynamicSettingsProfile(
    CCoMDynamicSettingsProfileKeskD** object) {
  FLOW_STATIC_METHOD(CCoKeskD, "CloneDynamicSettingsProfile");
  CComObject<CCoMDynamicSettingsProfileKeskD>* made = nullptr;
  // CreateInstance hands out an object with a reference count of zero; the QueryInterface below
  // takes the first reference.
  HRESULT hr = CComObject<CCoMDynamicSettingsProfileKeskD>::CreateInstance(&made);
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr)), "CreateInstance");
  CComPtr<IUnknown> unknown;
  hr = made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (FAILED(hr)) {
    // No reference was taken, so there is nothing to Release and the object has to be deleted
    // directly.
    delete made;
    FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr)), "QueryUnknown");
  }
  // This pointer carries no reference of its own and is valid only while the returned CComPtr, or
  // whoever takes over from it, holds the object.
  if (object != nullptr) *object = made;
  return unknown;
}

HRESULT MKeskDLaserProfiles::GetNumProfiles(BSTR measurementSettings, USHORT* count) {
  return AtBoundary(_T("GetNumProfiles"), [&] {
    FLOW_METHOD(CCoKeskD, "GetNumProfiles");
    if (count == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    const MKeskDMeasurementSettings settings = ReadMeasurementSettings(measurementSettings);
    *count = static_cast<USHORT>(settings.GetLaserProfiles().GetNumberOfProfiles());
  });
}

HRESULT MKeskDLaserProfiles::GetProfile(BSTR measurementSettings, USHORT index,
                                        IUnknown** profile) {
  return AtBoundary(_T("GetProfile"), [&] {
    FLOW_METHOD(CCoKeskD, "GetProfile");
    if (profile == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    *profile = nullptr;
    // The caller's pointer is already null here, so a document that cannot be read leaves no stale
    // value in it.
    const MKeskDMeasurementSettings settings = ReadMeasurementSettings(measurementSettings);
    MLaserProfileSettings values;
    settings.GetLaserProfiles().GetProfile(index, values);
    CCoMDynamicSettingsProfileKeskD* object = nullptr;
    CComPtr<IUnknown> made = CloneDynamicSettingsProfile(&object);
    // Fills the object through its class pointer while made still owns it; the reference passes to
    // the caller only afterwards, so a throw here releases the object.
    object->SetProfile(values);
    *profile = made.Detach();
  });
}

HRESULT MKeskDLaserProfiles::CreateLaserProfile(IUnknown** profile) {
  return AtBoundary(_T("CreateLaserProfile"), [&] {
    FLOW_METHOD(CCoKeskD, "CreateLaserProfile");
    if (profile == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    *profile = CloneDynamicSettingsProfile().Detach();
  });
}

MDeviceInfoKeskD MKeskDLaserProfiles::DynamicSettings(const MDeviceInfoKeskD& current,
                                                      const MLaserProfileSettings& profile,
                                                      LONG scannerType) {
  // Works on a copy: fields the profile does not cover, such as the DLPC thresholds, keep their
  // current values.
  MDeviceInfoKeskD settings = current;
  MDeviceInfoDigitalChannel& channel = settings.GetChannelSettings();
  channel.LaserPower = static_cast<USHORT>(PercentOf(profile.GetLaserPower(), channel.LaserPowerRange));
  channel.DLPCEnabled = profile.GetDLPCEnabled();
  // Held as a double, so tripling cannot overflow an integer. With a range of 1000 and scanner
  // type 30, 50 percent gives 1500, and the upper limit is the tripled 3000.
  double exposureRange = channel.ExposureRange_us;
  if (scannerType == 30 || scannerType == 33) exposureRange *= 3;
  channel.IntergrationTime = static_cast<ULONG>(PercentOf(profile.GetExposureTime(), exposureRange));
  return settings;
}

int MKeskDLaserProfiles::WeakSignalRecovery(const MLaserProfileSettings& profile, bool vinta) {
  if (!vinta) return 0;
  // An exposure of 7.5 percent gives g = 0.5 and so 60; from 15 percent on, g stays at 1.
  const double g = std::clamp(profile.GetExposureTime() / 15.0, 0.0, 1.0);
  return std::clamp(static_cast<int>(std::trunc(g * 80 + 20)), 0, 100);
}

HRESULT MKeskDLaserProfiles::ApplyLaserProfile(IUnknown* profile) {
  return AtBoundary(_T("ApplyLaserProfile"), [&] {
    FLOW_METHOD(CCoKeskD, "ApplyLaserProfile");
    if (profile == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    // Takes the profile through its text form, so any object that offers this interface and writes
    // a readable document will do, not just the class made here.
    CComPtr<DISerializationBSTR> serialisable;
    HRESULT hr = profile->QueryInterface(IID_DISerializationBSTR, reinterpret_cast<void**>(&serialisable));
    if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr)), "QuerySerialisable");
    BSTR text = nullptr;
    hr = serialisable->Write(&text);
    if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, serialisable)), "Write");
    const MString document = MString::FromBSTR(text);
    // Freed before ReadProfile, because the throw on an unreadable document would skip a later
    // call.
    SysFreeString(text);
    MLaserProfileSettings values;
    if (!CCoMDynamicSettingsProfileKeskD::ReadProfile(document, values)) FLOW_THROW_ERROR("Read");

    const CurrentScannerModule module;
    if (!module) FLOW_THROW_ERROR("NoScannerModule");
    // Everything that can be worked out beforehand is, so an unreadable profile or an absent
    // module stops the operation before anything is changed.
    const MDeviceInfoKeskD working =
        DynamicSettings(m_sensor.GetDeviceSettings(), values, module->GetActiveLaserScannerType());
    module->SetProcessingSettings(values.GetRFEnabled(),
                                  WeakSignalRecovery(values, m_sensor.GetSensorType() == kSensorVinta));
    ApplyDynamicSettings(working);
    // Reached only if no command threw. It stores the whole set, including a LaserPower that was
    // not sent because DLPC is enabled.
    m_sensor.SetDeviceSettings(working);
  });
}

void MKeskDLaserProfiles::ApplyDynamicSettings(const MDeviceInfoKeskD& settings) {
  FLOW_METHOD(CCoKeskD, "ApplyDynamicSettings");
  const int type = m_sensor.GetSensorType();
  // Rejects an unknown head (-1) before the first command is sent.
  if (type < 0 || type > 3) FLOW_THROW_ERROR("BadSensorType");
  const MDeviceInfoDigitalChannel& c = settings.GetChannelSettings();
  m_sensor.InternalSetIntegrationTime(c.IntergrationTime);
  // Asked for after the integration time is set, so InternalSetDLPC gets the line count that holds
  // from then on.
  const USHORT lines = m_sensor.InternalGetIntegrationLines();
  m_sensor.InternalSetDLPC(lines, c.DLPC_UE_THRESHOLD, c.DLPC_UE_TARGETLP, c.DLPC_OE_THRESHOLD,
                   c.DLPC_OE_TARGETINT, c.DLPC_TARGETINT, c.DLPC_SPIKETOLINTERVAL, c.DLPC_VISEL != 0,
                   c.DLPC_GREEDY != 0, c.DLPC_FREEZE != 0, c.DLPC_PEAK_WIDTH, c.DLPC_MAX_LP);
  m_sensor.InternalSetDLPCEnabled(c.DLPCEnabled);
  // A fixed power is sent only while DLPC is off; the order matters, as the switch has been set
  // just before.
  if (!c.DLPCEnabled) m_sensor.InternalSetLaserPower(c.LaserPower);
  // The spot laser goes off only for power 0 without DLPC; with DLPC enabled it stays on even if
  // the profile's power is 0.
  m_sensor.InternalSetSpotLaserEnabled(c.LaserPower != 0 || c.DLPCEnabled);
}
