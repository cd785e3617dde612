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

// The calibration and configuration object (CoMFOVCalibrationKeskD): the scanner's calibration
// and the scanner profile of the scanner service's configuration file.
inline constexpr CLSID CLSID_CoMFOVCalibrationKeskD = {
    0xDE81AC02, 0xACF9, 0x38DB, {0xA7, 0x7D, 0x35, 0x5B, 0x94, 0xA3, 0x6A, 0xD2}};

// Dual; of the field-of-view calibration object.
struct DICoMFOVCalibration : IDispatch {
  // The limits of channel 0's field of view in millimetres.
  virtual HRESULT Get2DFOVLimits(double* minX, double* maxX, double* minZ, double* maxZ) = 0;
  // The calibration's GUID (16 bytes) and its 16-bit version, little-endian, as VT_ARRAY|VT_UI1.
  virtual HRESULT GetCalibrationMapID(VARIANT* id) = 0;
  // The GUID alone (16 bytes).
  virtual HRESULT GetPerspectiveID(VARIANT* id) = 0;
  // Announces, loads and applies the configuration and calibration again (OnCalibrationWillBeChanged
  // before, OnCalibrationChanged after a successful load).
  virtual HRESULT ReloadCalibration() = 0;
  virtual HRESULT NotifyCalibrationChanged() = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetUpdateInformation(BSTR* information) = 0;
  virtual HRESULT GetUpdateSigma(double* sigma) = 0;
  virtual HRESULT IsCalibrationLoaded(VARIANT_BOOL* loaded) = 0;
  // The calibration file's name; E_FAIL before the first load.
  virtual HRESULT GetFileName(BSTR* fileName) = 0;

 protected:
  ~DICoMFOVCalibration() = default;
};
QUORIN_DEFINE_IID(DICoMFOVCalibration, 0x73B02F6E, 0x2E7C, 0x31B0, 0xAA, 0xFA, 0x09, 0x3B, 0x68, 0xA6,
                  0x72, 0x6F);

// Dual; of the field-of-view calibration object.
struct DIFOVCalibration2 : DICoMFOVCalibration {
  // Channels 0 to 2; another channel is E_INVALIDARG.
  virtual HRESULT GetPreferredFOV2DCenteredChannel(LONG channel, double* minX, double* maxX,
                                                   double* minZ, double* maxZ) = 0;
  virtual HRESULT GetUpdateSigmaChannel(LONG channel, double* sigma) = 0;
  // The laser-to-scanner transform, 16 doubles row after row (VT_ARRAY|VT_R8).
  virtual HRESULT GetChannelTransformation(LONG channel, VARIANT* transformation) = 0;
  // The corners of the field of view: minimum, (max x, min z), maximum, (min x, max z).
  virtual HRESULT GetFOV2DChannel(LONG channel, double* vertex0X, double* vertex0Z,
                                  double* vertex1X, double* vertex1Z, double* vertex2X,
                                  double* vertex2Z, double* vertex3X, double* vertex3Z) = 0;
  virtual HRESULT GetPreferredFOV2DChannel(LONG channel, double* minX, double* maxX,
                                           double* minZ, double* maxZ) = 0;
  virtual HRESULT IsRectangular(LONG channel, VARIANT_BOOL* rectangular) = 0;
  // The field of view in its binary filer form (VT_ARRAY|VT_UI1).
  virtual HRESULT GetFOVStreamChannel(LONG channel, VARIANT* stream) = 0;

 protected:
  ~DIFOVCalibration2() = default;
};
QUORIN_DEFINE_IID(DIFOVCalibration2, 0xB2895358, 0x14FC, 0x3C68, 0x88, 0xF2, 0xC4, 0x6A, 0x97, 0x04,
                  0x2B, 0x1C);

// Dual; the calibration object's scanner interface.
struct DIQuorinScanner : DIFOVCalibration2 {
  virtual HRESULT GetNumberOfChannels(LONG* channels) = 0;
  // The corners of the channel's pixel field of view: x of left-upper, right-upper,
  // right-lower, left-lower, then their rows (z).
  virtual HRESULT GetPixelFOVLimitsChannel(LONG channel, double* lux, double* rux, double* rbx,
                                           double* lbx, double* luz, double* ruz, double* rbz,
                                           double* lbz) = 0;
  virtual HRESULT put_FirstActiveLine(LONG line) = 0;
  virtual HRESULT get_FirstActiveLine(LONG* line) = 0;
  virtual HRESULT put_ActiveLineCount(LONG count) = 0;
  virtual HRESULT get_ActiveLineCount(LONG* count) = 0;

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
  // Every key, one after the other with no separator; fails while disconnected.
  virtual HRESULT EnumInfoKeys(BSTR* keys) = 0;
  virtual HRESULT GetInfo(BSTR key, VARIANT* value) = 0;

 protected:
  ~DICoInfoProvider() = default;
};
QUORIN_DEFINE_IID(DICoInfoProvider, 0x2C61C49A, 0x54AC, 0x3EA0, 0xB5, 0xA1, 0x6F, 0xBD, 0x1D, 0xF9,
                  0x49, 0x65);

// Of the sensor device object (vtable only, as every DICoKeskDsts interface).
struct DICoKeskDstsLaserPower : IUnknown {
  virtual HRESULT LaserOn(VARIANT_BOOL on) = 0;

 protected:
  ~DICoKeskDstsLaserPower() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsLaserPower, 0xE140DD17, 0x6E66, 0x4708, 0xB2, 0xB5, 0xBA, 0x7B, 0x02,
                  0x75, 0x47, 0x77);

// Of the sensor device object (vtable only, as every DICoKeskDsts interface).
struct DICoKeskDstsTriggering : IUnknown {
  // The trigger pulses skipped between two used ones (trigger mode 2 when not 0, else 0).
  virtual HRESULT SetTriggerSkipPulseCount(USHORT count) = 0;

 protected:
  ~DICoKeskDstsTriggering() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsTriggering, 0x682DCF5C, 0x37F8, 0x35A2, 0xB8, 0x6F, 0x22, 0x80, 0x64,
                  0x00, 0x16, 0x83);

// Of the sensor device object (vtable only, as every DICoKeskDsts interface).
struct DICoKeskDstsCapture : IUnknown {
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
struct DIQuorinScanner2 : DIQuorinScanner {
  // 1 or 2; another value is E_FAIL and keeps the type.
  virtual HRESULT put_LaserType(LONG type) = 0;
  virtual HRESULT get_LaserType(LONG* type) = 0;
  // At least 1; another value is E_FAIL and keeps the rate.
  virtual HRESULT put_FrameRate(LONG rate) = 0;
  virtual HRESULT get_FrameRate(LONG* rate) = 0;
  virtual HRESULT put_LensType(LONG type) = 0;
  virtual HRESULT get_LensType(LONG* type) = 0;
  virtual HRESULT put_ScannerType(LONG type) = 0;
  virtual HRESULT get_ScannerType(LONG* type) = 0;

 protected:
  ~DIQuorinScanner2() = default;
};
QUORIN_DEFINE_IID(DIQuorinScanner2, 0x26B59CA4, 0xE33E, 0x34DB, 0xAC, 0x52, 0x6A, 0x3F, 0x01, 0xAC,
                  0xCD, 0xB9);

// Dual; of the field-of-view calibration object: the scanner's description, the last of the
// dual chain from DICoMFOVCalibration (one interface pointer for the whole chain).
struct DIQuorinScanner3 : DIQuorinScanner2 {
  virtual HRESULT get_CCDOrientation(LONG* orientation) = 0;

 protected:
  ~DIQuorinScanner3() = default;
};
QUORIN_DEFINE_IID(DIQuorinScanner3, 0xF2BE99E0, 0x88FF, 0x3D8C, 0xB2, 0xD9, 0xA9, 0x53, 0xE2, 0x26,
                  0xE3, 0x63);

// Dual; of the calibration object: one image point (column, row) to the measuring plane (x, z
// in millimetres) with channel 0's calibration; E_FAIL when it cannot be converted.
struct DIFOVCoordMap : IDispatch {
  virtual HRESULT CoordMapImageTo2D(double x, double y, double temperature, double* resultX,
                                    double* resultZ) = 0;

 protected:
  ~DIFOVCoordMap() = default;
};
QUORIN_DEFINE_IID(DIFOVCoordMap, 0xA971B8E4, 0xF2F1, 0x32E2, 0xBC, 0x66, 0x9B, 0x58, 0x56, 0x05,
                  0xF3, 0x97);

// Dual; of the calibration object; neither member is implemented (E_NOTIMPL).
struct DIImageConversion : IDispatch {
  virtual HRESULT get_MinIntensityThreshold(LONG* threshold) = 0;
  virtual HRESULT put_MinIntensityThreshold(LONG threshold) = 0;

 protected:
  ~DIImageConversion() = default;
};
QUORIN_DEFINE_IID(DIImageConversion, 0x35FC6025, 0x2F3E, 0x3AA5, 0x85, 0xD5, 0xB8, 0xB3, 0x98, 0x71,
                  0x9E, 0xBC);

// Dual; of the calibration object: sensor windows (inclusive corners) within the calibrated
// window of the controller's device settings.
struct DICoMVideoWindowKeskD : IDispatch {
  // A window of the percentages (1 to 100) of the calibrated window's size, centred in it, its
  // start and width multiples of 4.
  virtual HRESULT CalculateVideoWindowFromPercentage(BYTE percentageX, BYTE percentageY,
                                                     USHORT* x1, USHORT* y1, USHORT* x2,
                                                     USHORT* y2) = 0;
  virtual HRESULT CalculatePercentageFromVideoWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2,
                                                     BYTE* percentageX, BYTE* percentageY) = 0;
  virtual HRESULT GetCalibrationLimits(USHORT* x1, USHORT* y1, USHORT* x2, USHORT* y2) = 0;
  virtual HRESULT IsVideoWindowValid(USHORT x1, USHORT y1, USHORT x2, USHORT y2,
                                     VARIANT_BOOL* valid) = 0;

 protected:
  ~DICoMVideoWindowKeskD() = default;
};
QUORIN_DEFINE_IID(DICoMVideoWindowKeskD, 0x1A20A979, 0x6CD8, 0x308D, 0x9E, 0xC3, 0x81, 0x78, 0x97,
                  0xAD, 0xD6, 0x3D);

// Of the field-of-view calibration object: the scanner's start-up configuration, a tagged XML
// document holding the element "MDeviceInfoKeskD", with its configuration class.
struct IStartupConfigKeskD : IUnknown {
  // Applies the configuration to the sensor device object (its DICoKeskDControl ApplySettings).
  virtual HRESULT ConfigKeskD(IUnknown* sensor) = 0;
  virtual HRESULT GetStartupConfig(BSTR* configuration, BSTR* configurationClass) = 0;

 protected:
  ~IStartupConfigKeskD() = default;
};
QUORIN_DEFINE_IID(IStartupConfigKeskD, 0x8766F1BF, 0xDD03, 0x35A8, 0xBB, 0xD1, 0x75, 0x43, 0x9A,
                  0x7A, 0x95, 0x3F);

// Events of the calibration object (dispatch interfaces, one connection point each):
//   _DICoMFOVCalibrationEvents (default source)
//     DISPID 1 OnCalibrationWillBeChanged()   DISPID 2 OnCalibrationChanged()
//   _DImageConversionEvents  DISPID 1 OnChangeMinIntensityThreshold(LONG)  (never fired)
//   _DSelectFOVEvents        DISPID 1 OnActiveFOVChanged(LONG)             (never fired)
inline constexpr IID DIID__DICoMFOVCalibrationEvents = {
    0xE6D8E10B, 0x9EF8, 0x3815, {0xA2, 0x6F, 0xB3, 0x74, 0x06, 0xD8, 0x40, 0x11}};
inline constexpr IID DIID__DImageConversionEvents = {
    0x2FDEB8A4, 0x9716, 0x367C, {0xAE, 0xD5, 0xC7, 0x51, 0x0B, 0x4A, 0x6F, 0x01}};
inline constexpr IID DIID__DSelectFOVEvents = {
    0xC4E8F527, 0x44E9, 0x3A98, {0x83, 0x99, 0x6C, 0x95, 0xC4, 0x92, 0x47, 0x58}};
inline constexpr DISPID DISPID_OnCalibrationWillBeChanged = 1;
inline constexpr DISPID DISPID_OnCalibrationChanged = 2;

// Dual; the sensor device object's default interface.
struct DICoKeskD : IDispatch {
  // Switches the sensor laser off and disconnects; S_OK when not connected.
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT IsConnected(VARIANT_BOOL* connected) = 0;

 protected:
  ~DICoKeskD() = default;
};
QUORIN_DEFINE_IID(DICoKeskD, 0xECDB10AD, 0xACC5, 0x34F9, 0x9F, 0xD1, 0xCF, 0x84, 0xDB, 0xBA, 0xEE,
                  0xFA);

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

// The sensor device object (CoKeskD): one scanner head and its network controller.
inline constexpr CLSID CLSID_CoKeskD = {
    0x1C2B4CA5, 0x69D6, 0x3316, {0x8E, 0x0F, 0x00, 0x71, 0x85, 0x90, 0xE8, 0xE4}};

// Setting codes of OnSettingChanged; the event value is the new setting.
enum enumKeskDSettingCode : int {
  M_KeskDSC_VIDEO_WINDOW = 1,
  M_KeskDSC_SENSOR_WINDOW = 2,
  M_KeskDSC_INTENSITY_LUT = 3,
  M_KeskDSC_INTENSITY_LUT_VALUE = 4,
  M_KeskDSC_INTENSITY_OFFSET = 5,
  M_KeskDSC_INTENSITY_GAIN = 6,
  M_KeskDSC_INTEGRATION_LINES = 7,
  M_KeskDSC_INTEGRATION_TIME = 8,
  M_KeskDSC_ROW_DELAY = 9,
  M_KeskDSC_FRAME_DELAY = 10,
  M_KeskDSC_ENABLE_SUBSAMPLING = 11,
  M_KeskDSC_TRIGGERING = 12,
  M_KeskDSC_TRIGGERING_MODE = 13,
  M_KeskDSC_TRIGGER_ACTIVE_STATE = 14,
  M_KeskDSC_TRIGGER_SINGLE_PULSE_DELAY = 15,
  M_KeskDSC_TRIGGER_REPEAT_PULSE_DELAY = 16,
  M_KeskDSC_TRIGGER_SINGLE_PULSE_WIDTH = 17,
  M_KeskDSC_TRIGGER_REPEAT_PULSE_WIDTH = 18,
  M_KeskDSC_TRIGGER_REPEAT_PULSE_COUNT = 19,
  M_KeskDSC_LASER_POWER = 20,
  M_KeskDSC_PER_LINE_LP_TABLE_VALUE = 21,
  M_KeskDSC_PER_LINE_LP_TABLE_OFFSET = 22,
  M_KeskDSC_PER_LINE_LP_TABLE = 23,
  M_KeskDSC_LINEARISATION_LPLUT_VALUE = 24,
  M_KeskDSC_LINEARISATION_LPLUT = 25,
  M_KeskDSC_IMAGE_HW_COMPRESSION = 26,
  M_KeskDSC_IMAGE_HW_COMPRESSION_METHOD = 27,
  M_KeskDSC_IMAGE_HW_COMPRESSION_FIXED_THRESHOLD = 28,
  M_KeskDSC_IMAGE_HW_COMPRESSION_DYNAMIC_THRESHOLD = 29,
  M_KeskDSC_IMAGE_HW_COMPRESSION_MAX_CENTROID_WIDTH = 30,
  M_KeskDSC_IMAGE_HW_COMPRESSION_MAX_CENTROID_CNT_PER_LINE = 31,
  M_KeskDSC_FPGA_COUNTER_PRESCALLER = 32,
  M_KeskDSC_DYNAMIC_ROI = 33,
  M_KeskDSC_DYNAMIC_ROI_SKIPPED_FRAMES = 34,
  M_KeskDSC_SRV_SHUTDOWN = 35,
  M_KeskDSC_PCB_RUNCMD = 36,
  M_KeskDSC_SHELL_CMD = 37,
  M_KeskDSC_TRIGGER_SINGLE_PULSE_DELAY_S = 38,
  M_KeskDSC_TRIGGER_REPEAT_PULSE_DELAY_S = 39,
  M_KeskDSC_TRIGGER_PULSE_WIDTH_S = 40,
  M_KeskDSC_TRIGGER_SKIP_PULSE_COUNT = 41,
  M_KeskDSC_LASER_ADC_AVERAGING = 42,
  M_KeskDSC_DLPC = 43,
  M_KeskDSC_DLPC_ENABLED = 44,
  M_KeskDSC_LED_STATE = 45,
  M_KeskDSC_SPOT_LASER_FIXED = 46,
  M_KeskDSC_SPOT_LASER_AUTO = 47,
  M_KeskDSC_SPOT_LASER_ENABLED = 48,
  M_KeskDSC_SPOT_LASER_MODE = 49,
  M_KeskDSC_LASER_ENABLED = 50,
  M_KeskDSC_CAPTURE_CHANNEL_SEQUENCE = 51,
  M_KeskDSC_READ_CHANNEL_INDEX = 52,
  M_KeskDSC_WRITE_CHANNELS_MASK = 53,
};

// Status codes of OnStatusChanged.
enum enumKeskDStatusCode : int {
  M_KeskDSTC_SERVER_IP = 3,
  M_KeskDSTC_KEEP_ALIVE = 4,
  M_KeskDSTC_CONNECT = 5,
  M_KeskDSTC_DISCONNECT = 6,
  M_KeskDSTC_POWER = 7,
};

// Events of the sensor device object (dispatch interfaces, one connection point each; the
// type library gives them no identifiers, these are the driver's):
//   _DCoKeskDSettingsEvents (default source)
//     DISPID 1 OnSettingChanged(int settingCode, VARIANT* settingValue)
//   _DCoKeskDStatusEvents
//     DISPID 1 OnStatusChanged(int statusCode, VARIANT* statusValue)
//   _DCoKeskDDiagnosticsEvents  OnDiagnosticsStatusChanged (nothing raises it)
//   _DCoKeskDErrorEvents
//     DISPID 1 OnSpontaneousError(BSTR serialisedException)  an exception chain document
inline constexpr IID DIID__DCoKeskDSettingsEvents = {
    0x59C31D11, 0x447D, 0x4669, {0x9C, 0x48, 0x6E, 0x9D, 0xB7, 0x31, 0x9B, 0xCF}};
inline constexpr IID DIID__DCoKeskDStatusEvents = {
    0xAD27A057, 0x6E5E, 0x4DC7, {0x98, 0xF3, 0x6C, 0x37, 0x5D, 0xF1, 0x2D, 0x2C}};
inline constexpr IID DIID__DCoKeskDDiagnosticsEvents = {
    0xD066BCC3, 0xBC57, 0x4594, {0x82, 0x44, 0x7A, 0x49, 0x01, 0xA8, 0xBF, 0x2B}};
inline constexpr IID DIID__DCoKeskDErrorEvents = {
    0x51780F1A, 0x92B0, 0x4141, {0xAC, 0x77, 0x2B, 0x69, 0xF1, 0x3B, 0x88, 0x3E}};
inline constexpr DISPID DISPID_OnSettingChanged = 1;
inline constexpr DISPID DISPID_OnStatusChanged = 1;

// Of the sensor device object (vtable only): the channels of three-channel heads. The capture
// channel sequence is 0, 1, 2 or 6; the read channel 0 to 3; the write mask 1 to 7.
struct DICoKeskDstsBrioD : IUnknown {
  virtual HRESULT SetCaptureChannelSequence(ULONG channelSequence) = 0;
  virtual HRESULT GetCaptureChannelSequence(ULONG* channelSequence) = 0;
  virtual HRESULT SetReadChannelIndex(USHORT channelIndex) = 0;
  virtual HRESULT GetReadChannelIndex(USHORT* channelIndex) = 0;
  virtual HRESULT SetWriteChannelsMask(ULONG channelMask) = 0;
  virtual HRESULT GetWriteChannelsMask(ULONG* channelMask) = 0;
  // Selects the channel for reading (it stays selected), then reads its video window.
  virtual HRESULT GetChannelVideoWindow(USHORT channelIndex, USHORT* x1, USHORT* y1, USHORT* x2,
                                        USHORT* y2) = 0;

 protected:
  ~DICoKeskDstsBrioD() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsBrioD, 0x6ECCBF5A, 0x1409, 0x3996, 0xAC, 0xC6, 0x4B, 0x60, 0x76, 0x12,
                  0x52, 0xF1);

// Of the sensor device object (vtable only): a debugging entry that does nothing (E_NOTIMPL).
// The type library gives no identifier; this one is the driver's.
struct IKeskDDebug : IUnknown {
  virtual HRESULT ExecDebug(LONG function, VARIANT arguments, VARIANT* result) = 0;

 protected:
  ~IKeskDDebug() = default;
};
QUORIN_DEFINE_IID(IKeskDDebug, 0xFD165153, 0xB73B, 0x4216, 0x91, 0xB1, 0x91, 0x67, 0xAF, 0x21, 0xC1,
                  0x41);
