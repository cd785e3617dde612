// The laser profiles of the sensor device object (its DICoKeskDLaserProfiles): the profiles a
// measurement settings document lists, handed out as laser-profile objects, and the one a
// client applies to the scanner. Applying turns the profile's percentages into controller
// units with the ranges of the device settings cache, sets the reflection filter and weak-signal
// recovery of the scanner module, sends the dynamic settings (exposure, DLPC, laser power,
// spot laser) and, when all of it succeeded, stores the new settings as the cache. No lock: two
// applications at once may interleave their commands, the later cache store wins.
#pragma once

#include "framework/scandata/mdeviceinfokeskd.h"
#include "framework/scandata/mkeskdmeasurementsettings.h"
#include "framework/scandata/mlaserprofilesettings.h"
#include "platform/com/comptr.h"
#include "scanserver/KeskDscanner/objects/ccomdynamicsettingsprofilekeskd.h"
#include "scanserver/interfaces/keskdscanner.h"

// What applying a profile needs of the sensor device object. Each setter sends its controller
// command, updates the device settings cache and fires its setting event, and raises its own
// error when the controller refuses.
class IKeskDDynamicSettings {
 public:
  // 0 Kesk, 1 Vinta, 2 Brio, 3 KeskG2, -1 unknown; raises "GetSensorInfo".
  virtual int GetSensorType() = 0;
  virtual MDeviceInfoKeskD GetDeviceSettings() = 0;
  virtual void SetDeviceSettings(const MDeviceInfoKeskD& settings) = 0;
  virtual void InternalSetIntegrationTime(ULONG microseconds) = 0;
  virtual USHORT InternalGetIntegrationLines() = 0;
  virtual void InternalSetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp, BYTE oeThreshold,
                       BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval, bool visel,
                               bool greedy, bool freeze, BYTE peakWidth, USHORT maxLp) = 0;
  virtual void InternalSetDLPCEnabled(bool enabled) = 0;
  virtual void InternalSetLaserPower(USHORT power) = 0;
  virtual void InternalSetSpotLaserEnabled(bool enabled) = 0;

 protected:
  ~IKeskDDynamicSettings() = default;
};

class MKeskDLaserProfiles {
 public:
  explicit MKeskDLaserProfiles(IKeskDDynamicSettings& sensor) : m_sensor(sensor) {}

  // The operations of DICoKeskDLaserProfiles: E_FAIL with COM error information of CoKeskD
  // for DICoKeskDLaserProfiles, whose chain ends in "CCoKeskD.<method>".
  HRESULT GetNumProfiles(BSTR measurementSettings, USHORT* count);
  HRESULT GetProfile(BSTR measurementSettings, USHORT index, IUnknown** profile);
  HRESULT CreateLaserProfile(IUnknown** profile);
  // Needs the process's scanner module ("NoScannerModule", nothing sent).
  HRESULT ApplyLaserProfile(IUnknown* profile);

  // The device settings a profile gives: the laser power and integration time are the
  // percentages of the ranges (the exposure range tripled for scanner types 30 and 33), cut
  // towards zero and kept within the ranges; the DLPC switch is the profile's.
  static MDeviceInfoKeskD DynamicSettings(const MDeviceInfoKeskD& current,
                                          const MLaserProfileSettings& profile, LONG scannerType);
  // The weak-signal recovery percentage of a profile: 20 at exposure 0 rising to 100 at 15
  // percent or more on Vinta heads, 0 on the others.
  static int WeakSignalRecovery(const MLaserProfileSettings& profile, bool vinta);

 private:
  static MKeskDMeasurementSettings ReadMeasurementSettings(BSTR document);
  // A new laser-profile object with its default values; the caller holds its one reference.
  static CComPtr<IUnknown> CloneDynamicSettingsProfile(CCoMDynamicSettingsProfileKeskD** object = nullptr);
  void ApplyDynamicSettings(const MDeviceInfoKeskD& settings);

  IKeskDDynamicSettings& m_sensor;
};
