// Type library of the line-scanner driver (KeskDscanner): the scanner module the scanner service
// hosts, its sensor device object (CoKeskD) with its settings and image-grabbing interfaces, the
// laser-profile objects, the trigger switch, the field-of-view calibration object and the scanner
// image objects. The objects live in the scanner service's process; failures are HRESULTs with
// COM error information, whose description carries the driver's exception chain. Each interface
// lists the members its callers use, in the type library's order; further members go after
// them.
#pragma once

#include "platform/com/typelib.h"

inline constexpr GUID LIBID_KESKDSCANNERLib = {
    0x0A27DD1F, 0x696C, 0x3D5E, {0x92, 0x35, 0xF0, 0x9E, 0x25, 0x9E, 0x4C, 0x61}};

enum enumImageClipping : LONG {
  IMAGECLIPPING_NONE = 0,
  IMAGECLIPPING_FOVALL = 1,
  IMAGECLIPPING_FOVTOPBOTTOM = 2,
};

// Results of the scanner driver's type library (enumHRESULTErrors).
inline constexpr HRESULT M_ERR_NOT_SUPPORTED = static_cast<HRESULT>(0x80040400);
inline constexpr HRESULT M_IMGG_TIMEOUT = static_cast<HRESULT>(0x80040500);
inline constexpr HRESULT M_IMGG_NOIMAGE = static_cast<HRESULT>(0x80040501);
inline constexpr HRESULT M_IMGG_DECOMPRESS = static_cast<HRESULT>(0x80040502);

// The scanner image class whose objects the image buffer pools.
inline constexpr CLSID CLSID_CoMScannerImageM = {
    0x154764CC, 0x814A, 0x358A, {0x99, 0x7A, 0x55, 0x08, 0x39, 0xA4, 0x22, 0xA2}};

struct DICoMScannerImage : IDispatch {
  virtual HRESULT GetNumRows(LONG* rows) = 0;
  virtual HRESULT GetNumColumns(LONG* columns) = 0;
  virtual HRESULT GetRow(LONG row, VARIANT* data) = 0;
  virtual HRESULT GetColumn(LONG column, VARIANT* data) = 0;
  virtual HRESULT GetRawData(VARIANT* data) = 0;
  virtual HRESULT SetRawData(VARIANT data) = 0;
  virtual HRESULT SetFrameNumber(LONG frameNumber) = 0;
  virtual HRESULT GetFrameNumber(LONG* frameNumber) = 0;
  virtual HRESULT SetDimensions(LONG minX, LONG maxX, LONG minZ, LONG maxZ) = 0;

 protected:
  ~DICoMScannerImage() = default;
};
QUORIN_DEFINE_IID(DICoMScannerImage, 0xD7FE68BF, 0x8B3A, 0x3506, 0x8E, 0x53, 0xF2, 0xC9, 0xE7, 0xB9,
                  0x0B, 0xBC);

// Dual; of the scanner image objects: the laser channel of the image (0, 1 or 2 on
// three-channel heads). The type library's identifier reads 84E47B8D-7964-310D-DIZ3-
// DC8EFB52F3F8; "DIZ3" is taken as the hexadecimal D123.
struct DIScannerImage2 : DICoMScannerImage {
  virtual HRESULT put_ChannelNumber(LONG channel) = 0;
  virtual HRESULT get_ChannelNumber(LONG* channel) = 0;

 protected:
  ~DIScannerImage2() = default;
};
QUORIN_DEFINE_IID(DIScannerImage2, 0x84E47B8D, 0x7964, 0x310D, 0xD1, 0x23, 0xDC, 0x8E, 0xFB, 0x52,
                  0xF3, 0xF8);

// The image objects' internal interface: the buffer sizes the storage of its images with it.
struct IScannerImageInternal : IUnknown {
  virtual HRESULT _InitStorage(LONG width, LONG height) = 0;

 protected:
  ~IScannerImageInternal() = default;
};
QUORIN_DEFINE_IID(IScannerImageInternal, 0xE82E3470, 0x22BC, 0x36F5, 0xAF, 0x6E, 0x13, 0xA7, 0x7D,
                  0x31, 0x65, 0x51);

struct DITemperature : IDispatch {
  virtual HRESULT GetTemperature(double* temperature) = 0;
  virtual HRESULT SetTemperature(double temperature) = 0;

 protected:
  ~DITemperature() = default;
};
QUORIN_DEFINE_IID(DITemperature, 0xA4AFBE93, 0xDF37, 0x3919, 0xA8, 0x7D, 0x05, 0x3B, 0x1C, 0x5F,
                  0xF3, 0x96);

// The type library's identifier reads F29F1532-7B7E-349B-A2B4-DIZ6DF588EB7; "DIZ6" is taken as
// the hexadecimal D126.
struct DIFrequency : IDispatch {
  virtual HRESULT GetFrequency(double* frequency) = 0;
  virtual HRESULT SetFrequency(double frequency) = 0;

 protected:
  ~DIFrequency() = default;
};
QUORIN_DEFINE_IID(DIFrequency, 0xF29F1532, 0x7B7E, 0x349B, 0xA2, 0xB4, 0xD1, 0x26, 0xDF, 0x58, 0x8E,
                  0xB7);

// The sensor device object's image grabbing. WaitForNewImage fills the image with the next
// frame, or returns M_IMGG_TIMEOUT, M_IMGG_NOIMAGE, M_IMGG_DECOMPRESS or another failure. The
// type library gives no identifier; this one is the driver's.
struct DICoKeskDImageGrabber : IDispatch {
  virtual HRESULT StartCapture() = 0;
  virtual HRESULT StopCapture() = 0;
  virtual HRESULT WaitForNewImage(DICoMScannerImage* image, LONG milliseconds) = 0;

 protected:
  ~DICoKeskDImageGrabber() = default;
};
QUORIN_DEFINE_IID(DICoKeskDImageGrabber, 0x7ECDE68D, 0x73D5, 0x4602, 0xAC, 0xC9, 0x2F, 0x33, 0x58,
                  0x13, 0x1A, 0x7C);

// The calibration object's scanner interface.
struct DIQuorinScanner : IDispatch {
  virtual HRESULT GetNumberOfChannels(LONG* channels) = 0;
  // The corners of the channel's pixel field of view: x of left-upper, right-upper,
  // right-lower, left-lower, then their rows (z).
  virtual HRESULT GetPixelFOVLimitsChannel(LONG channel, double* lux, double* rux, double* rbx,
                                           double* lbx, double* luz, double* ruz, double* rbz,
                                           double* lbz) = 0;

 protected:
  ~DIQuorinScanner() = default;
};
QUORIN_DEFINE_IID(DIQuorinScanner, 0xF4E01C3C, 0x228D, 0x36BB, 0x99, 0x42, 0x97, 0xFE, 0xCB, 0xC8,
                  0x91, 0xAB);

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

struct DICoKeskDstsCapture2 : DICoKeskDstsCapture {
  virtual HRESULT GetCaptureTimeParameters(double* capturePeriod, double* captureOffset) = 0;

 protected:
  ~DICoKeskDstsCapture2() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsCapture2, 0x6CAC90C2, 0xF1DA, 0x471E, 0x97, 0xFB, 0xC9, 0x99, 0xEE,
                  0x28, 0xBA, 0x8B);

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

// The laser-profile object (CoMDynamicSettingsProfileKeskD): a named set of laser power and
// exposure time (percentages of the scanner's ranges), DLPC switch and reflection filter.
inline constexpr CLSID CLSID_CoMDynamicSettingsProfileKeskD = {
    0x743C0A72, 0x0D2D, 0x3B9B, {0x95, 0xD2, 0x15, 0xC0, 0xE7, 0xEC, 0xBE, 0x6C}};

// Dual; of a laser-profile object. Puts out of range are E_INVALIDARG and change nothing.
struct DICoMDynamicSettingsProfileKeskD : IDispatch {
  virtual HRESULT get_ProfileName(BSTR* name) = 0;
  // An empty name is refused.
  virtual HRESULT put_ProfileName(BSTR name) = 0;
  virtual HRESULT get_laserPower(DOUBLE* percent) = 0;
  // 0 to 100.
  virtual HRESULT put_laserPower(DOUBLE percent) = 0;
  virtual HRESULT get_ExposureTime(DOUBLE* percent) = 0;
  // 0 to 100.
  virtual HRESULT put_ExposureTime(DOUBLE percent) = 0;
  virtual HRESULT get_DlpcEnabled(VARIANT_BOOL* enabled) = 0;
  // True only for VARIANT_TRUE.
  virtual HRESULT put_DlpcEnabled(VARIANT_BOOL enabled) = 0;
  // Copies every setting of source, which must serve DICoMDynamicSettingsProfileKeskD2.
  virtual HRESULT CopyFrom(IUnknown* source) = 0;

 protected:
  ~DICoMDynamicSettingsProfileKeskD() = default;
};
QUORIN_DEFINE_IID(DICoMDynamicSettingsProfileKeskD, 0xAC093F44, 0x547A, 0x3D21, 0x8D, 0xD4, 0x26,
                  0x7E, 0x15, 0xF1, 0x71, 0x56);

// Dual; of a laser-profile object: the reflection filter. The type library gives no
// identifier; this one is the driver's.
struct DICoMDynamicSettingsProfileKeskD2 : DICoMDynamicSettingsProfileKeskD {
  virtual HRESULT get_RFEnabled(VARIANT_BOOL* enabled) = 0;
  // True only for VARIANT_TRUE.
  virtual HRESULT put_RFEnabled(VARIANT_BOOL enabled) = 0;

 protected:
  ~DICoMDynamicSettingsProfileKeskD2() = default;
};
QUORIN_DEFINE_IID(DICoMDynamicSettingsProfileKeskD2, 0xB4CCB83A, 0x32AD, 0x4D87, 0x93, 0xF9, 0xE6,
                  0x9D, 0x9B, 0x89, 0xD7, 0x81);

// Dual; an object's state as a tagged XML text (root "MFilerTaggedXml").
struct DISerializationBSTR : IDispatch {
  virtual HRESULT Write(BSTR* text) = 0;
  virtual HRESULT Read(BSTR text) = 0;

 protected:
  ~DISerializationBSTR() = default;
};
QUORIN_DEFINE_IID(DISerializationBSTR, 0xFFE95D21, 0x87BC, 0x3E52, 0x80, 0xB9, 0x9A, 0x49, 0x12,
                  0xA2, 0x19, 0xD3);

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

// The diagnostics translator (CoMDiagnosticsTranslator): renders a diagnostics message of the
// sensor device object (the arguments of OnDiagnosticsStatusChanged) as one line of text.
inline constexpr CLSID CLSID_CoMDiagnosticsTranslator = {
    0x2D073FF0, 0x1EF4, 0x300B, {0x82, 0x9E, 0xDA, 0xCA, 0xC6, 0xC7, 0x8A, 0x6D}};

// Dispatch interface of the diagnostics translator (dispids 1 and 2).
struct DICoMDiagnosticsTranslator : IDispatch {
  // The language name is not used.
  virtual HRESULT Initialise(BSTR languageName) = 0;
  // The text of stringId followed by a space and each string of the array args; the error
  // code, error arguments and extra information are not used. E_FAIL for an unknown string.
  virtual HRESULT Translate(LONG stringId, VARIANT args, LONG errorCode, VARIANT errorArgs,
                            BSTR extraInfo, BSTR* translatedString) = 0;

 protected:
  ~DICoMDiagnosticsTranslator() = default;
};
QUORIN_DEFINE_IID(DICoMDiagnosticsTranslator, 0x85224299, 0xF8B0, 0x309A, 0x88, 0xF0, 0x61, 0x77,
                  0xE7, 0x51, 0x87, 0x0D);
