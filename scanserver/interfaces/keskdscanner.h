// Type library of the line-scanner driver (KeskDscanner), as far as the API's scanner
// connections use it: the scanner module the scanner service hosts, its sensor device object
// (CoKeskD) with its settings interfaces, the laser-profile objects, the trigger switch and the
// field-of-view calibration object. The objects live in the scanner service's process; failures
// are HRESULTs with COM error information, whose description carries the driver's exception
// chain.
#pragma once

#include "platform/com/typelib.h"

enum enumImageClipping : LONG {
  IMAGECLIPPING_NONE = 0,
  IMAGECLIPPING_FOVALL = 1,
  IMAGECLIPPING_FOVTOPBOTTOM = 2,
};

// Dual; of the scanner module (CoMScannerModuleKeskD).
struct DICoMScannerModuleKeskD : IDispatch {
  // The sensor device object (CoKeskD).
  virtual HRESULT GetScanner(IUnknown** scanner) = 0;
  // The field-of-view calibration object (CoMFOVCalibrationKeskD).
  virtual HRESULT GetFOVCalibration(IUnknown** calibration) = 0;

 protected:
  ~DICoMScannerModuleKeskD() = default;
};
QUORIN_DEFINE_IID(DICoMScannerModuleKeskD, 0x219BA858, 0x4872, 0x3E1E, 0x80, 0xDF, 0xA3, 0x04, 0xE1,
                  0x89, 0x1B, 0x0C);

// Dual; of the scanner module: the line extraction of later acquisitions.
struct DIScannerModule : IDispatch {
  virtual HRESULT SetReflectionFilterEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT SetImageClipping(enumImageClipping clipping) = 0;
  // A processing settings document (tagged XML, element "ProcessingSettings").
  virtual HRESULT SetProcessingSettings(BSTR processingSettings) = 0;

 protected:
  ~DIScannerModule() = default;
};
QUORIN_DEFINE_IID(DIScannerModule, 0x8321CF1C, 0x0D8B, 0x4516, 0xAA, 0x17, 0xE0, 0xB3, 0x75, 0x91,
                  0xC2, 0x2A);

// Events of the scanner module (dispatch interface, connection point of the module):
//   DISPID 1 OnSpontaneousError(BSTR serialisedException)   an exception chain document
//            (root "ExceptionChain", group "Exception"): an acquisition thread failed
struct _DIAsynchronousErrorSource : IDispatch {
 protected:
  ~_DIAsynchronousErrorSource() = default;
};
QUORIN_DEFINE_IID(_DIAsynchronousErrorSource, 0x0F6DAC16, 0x963F, 0x3590, 0x8F, 0xB2, 0x90, 0x7E,
                  0x92, 0xB2, 0xBB, 0xF4);
inline constexpr const IID& DIID__DIAsynchronousErrorSource = IID__DIAsynchronousErrorSource;
inline constexpr DISPID DISPID_OnSpontaneousError = 1;

// Dual; of the sensor device object.
struct DICoKeskDControl : IDispatch {
  // Applies the connection settings (element "KeskDConnectionSettings"); when the sensor is not
  // connected yet, first connects to the scanner controller, checks its firmware and reloads
  // the calibration.
  virtual HRESULT Connect(BSTR connectionSettings) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT IsConnected(VARIANT_BOOL* connected) = 0;
  // A settings document of settingsClass ("MDeviceInfoKeskD"; another: "InvalidSettingsClass").
  virtual HRESULT ApplySettings(BSTR settings, BSTR settingsClass) = 0;

 protected:
  ~DICoKeskDControl() = default;
};
QUORIN_DEFINE_IID(DICoKeskDControl, 0xE621148C, 0x24D6, 0x30B7, 0x96, 0x38, 0x82, 0x88, 0x88, 0x3E,
                  0xA4, 0x9A);

// Dual; of the sensor device object: what the connected sensor reports. "sensorType" and
// "product_hw_ver" VT_BSTR; "serialNo", "manifDate", "fpga_id", "fpga_buildver",
// "fpga_bilddate", "driver_buildver", "driver_builddate", "server_buildver", "server_builddate"
// VT_UI4; an unknown key fails.
struct DICoInfoProvider : IDispatch {
  virtual HRESULT GetInfo(BSTR key, VARIANT* value) = 0;

 protected:
  ~DICoInfoProvider() = default;
};
QUORIN_DEFINE_IID(DICoInfoProvider, 0x2C61C49A, 0x54AC, 0x3EA0, 0xB5, 0xA1, 0x6F, 0xBD, 0x1D, 0xF9,
                  0x49, 0x65);

// Dual; of the sensor device object.
struct DICoKeskDstsLaserPower : IDispatch {
  virtual HRESULT LaserOn(VARIANT_BOOL on) = 0;

 protected:
  ~DICoKeskDstsLaserPower() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsLaserPower, 0xE140DD17, 0x6E66, 0x4708, 0xB2, 0xB5, 0xBA, 0x7B, 0x02,
                  0x75, 0x47, 0x77);

// Dual; of the sensor device object.
struct DICoKeskDstsTriggering : IDispatch {
  // The trigger pulses skipped between two used ones (trigger mode 2 when not 0, else 0).
  virtual HRESULT SetTriggerSkipPulseCount(USHORT count) = 0;

 protected:
  ~DICoKeskDstsTriggering() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsTriggering, 0x682DCF5C, 0x37F8, 0x35A2, 0xB8, 0x6F, 0x22, 0x80, 0x64,
                  0x00, 0x16, 0x83);

// Dual; of the sensor device object.
struct DICoKeskDstsCapture : IDispatch {
  // Frames per second.
  virtual HRESULT GetFrameRate(DOUBLE* framesPerSecond) = 0;

 protected:
  ~DICoKeskDstsCapture() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsCapture, 0x4F8D459B, 0x2526, 0x45DF, 0x98, 0xE3, 0xA7, 0x1B, 0x64,
                  0xE3, 0x6D, 0x09);

// Dual; of the sensor device object: the laser profiles (laser power, exposure time and the
// other dynamic settings) that a measurement settings document lists.
struct DICoKeskDLaserProfiles : IDispatch {
  virtual HRESULT GetNumProfiles(BSTR measurementSettings, USHORT* count) = 0;
  // A laser-profile object (DICoMDynamicSettingsProfileKeskD) for entry index.
  virtual HRESULT GetProfile(BSTR measurementSettings, USHORT index, IUnknown** profile) = 0;
  // A new laser-profile object with default settings.
  virtual HRESULT CreateLaserProfile(IUnknown** profile) = 0;
  // Applies the profile's dynamic settings to the sensor.
  virtual HRESULT ApplyLaserProfile(IUnknown* profile) = 0;

 protected:
  ~DICoKeskDLaserProfiles() = default;
};
QUORIN_DEFINE_IID(DICoKeskDLaserProfiles, 0x29B589A5, 0x460D, 0x35BA, 0xA0, 0x84, 0xFA, 0x67, 0x73,
                  0x26, 0xFE, 0x4C);

// Dual; of a laser-profile object (CoMDynamicSettingsProfileKeskD).
struct DICoMDynamicSettingsProfileKeskD : IDispatch {
  virtual HRESULT get_ProfileName(BSTR* name) = 0;
  // Copies every setting of source (another laser-profile object).
  virtual HRESULT CopyFrom(IUnknown* source) = 0;

 protected:
  ~DICoMDynamicSettingsProfileKeskD() = default;
};
QUORIN_DEFINE_IID(DICoMDynamicSettingsProfileKeskD, 0xAC093F44, 0x547A, 0x3D21, 0x8D, 0xD4, 0x26,
                  0x7E, 0x15, 0xF1, 0x71, 0x56);

// Dual; of the trigger switch: hardware triggering of the sensor on or off.
struct DISwitch : IDispatch {
  virtual HRESULT put_Switch(VARIANT_BOOL on) = 0;

 protected:
  ~DISwitch() = default;
};
QUORIN_DEFINE_IID(DISwitch, 0x36861D85, 0x0BC9, 0x3642, 0xAA, 0x3A, 0xD3, 0x53, 0x66, 0x4C, 0xED,
                  0x53);

// Dual; of the field-of-view calibration object.
struct DICoMFOVCalibration : IDispatch {
 protected:
  ~DICoMFOVCalibration() = default;
};
QUORIN_DEFINE_IID(DICoMFOVCalibration, 0x73B02F6E, 0x2E7C, 0x31B0, 0xAA, 0xFA, 0x09, 0x3B, 0x68, 0xA6,
                  0x72, 0x6F);

// Dual; of the field-of-view calibration object: the scanner's description.
struct DIQuorinScanner3 : IDispatch {
  virtual HRESULT get_ScannerType(LONG* type) = 0;

 protected:
  ~DIQuorinScanner3() = default;
};
QUORIN_DEFINE_IID(DIQuorinScanner3, 0xF2BE99E0, 0x88FF, 0x3D8C, 0xB2, 0xD9, 0xA9, 0x53, 0xE2, 0x26,
                  0xE3, 0x63);

// Of the field-of-view calibration object: the scanner's start-up configuration, a tagged XML
// document holding the element "MDeviceInfoKeskD", with its configuration class.
struct IStartupConfigKeskD : IUnknown {
  virtual HRESULT GetStartupConfig(BSTR* configuration, BSTR* configurationClass) = 0;

 protected:
  ~IStartupConfigKeskD() = default;
};
QUORIN_DEFINE_IID(IStartupConfigKeskD, 0x8766F1BF, 0xDD03, 0x35A8, 0xBB, 0xD1, 0x75, 0x43, 0x9A,
                  0x7A, 0x95, 0x3F);
