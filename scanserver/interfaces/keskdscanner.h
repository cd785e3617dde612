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
inline constexpr HRESULT M_IMGG_HW_SETTINGS = static_cast<HRESULT>(0x80040503);

// Validity bits of DICoKeskDImageGrabber::GetFrameInfo (enumKeskDGetFrameInfoValidity).
inline constexpr LONG M_GFIV_IMAGE_CNT = 1;
inline constexpr LONG M_GFIV_IMAGE_MRK = 2;
inline constexpr LONG M_GFIV_TIME = 4;
inline constexpr LONG M_GFIV_TRIGGER_CNT = 8;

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

// The second scanner image class (CoMScannerImageKeskD): registered for outside clients, its
// image a record of its own with a status byte per row.
inline constexpr CLSID CLSID_CoMScannerImageKeskD = {
    0x44E505E5, 0x759E, 0x302D, {0xA1, 0xC5, 0xE2, 0x46, 0x69, 0x54, 0x67, 0x4C}};

// Dual; the default interface of CoMScannerImageKeskD: the frame's counters, the window and
// whether the image holds pixels.
struct DICoMScannerImageKeskD : DICoMScannerImage {
  virtual HRESULT GetTimestamp(ULONG* timestamp) = 0;
  virtual HRESULT GetTriggerCount(LONG* trigger) = 0;
  virtual HRESULT GetImageMarker(ULONG* marker) = 0;
  virtual HRESULT GetImageCounter(ULONG* counter) = 0;
  virtual HRESULT GetSize(LONG* width, LONG* height) = 0;
  virtual HRESULT GetOrigin(LONG* x, LONG* y) = 0;
  virtual HRESULT GetStatus(VARIANT_BOOL* hasImage) = 0;

 protected:
  ~DICoMScannerImageKeskD() = default;
};
QUORIN_DEFINE_IID(DICoMScannerImageKeskD, 0x234D004C, 0x28DB, 0x32C4, 0xA5, 0xB3, 0x26, 0xF2, 0x11,
                  0x5E, 0xBD, 0xDC);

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

// Dual; of CoMScannerImageM: the per-row values (EALP) and the window's origin on the sensor.
struct DIScannerImage3 : DIScannerImage2 {
  virtual HRESULT GetEALP(VARIANT* values) = 0;
  virtual HRESULT GetOrigin(LONG* x, LONG* y) = 0;

 protected:
  ~DIScannerImage3() = default;
};
QUORIN_DEFINE_IID(DIScannerImage3, 0xB174A077, 0x8BF9, 0x3F67, 0x84, 0xE8, 0x57, 0xA7, 0x86, 0xD0,
                  0x23, 0xC0);

// Dual; a run-length compressed copy of an image's pixels.
struct DIImageRunLengthCompression : IDispatch {
  virtual HRESULT CreateRLECompressor() = 0;
  virtual HRESULT RemoveRLECompressor() = 0;
  virtual HRESULT GetRLECompressedData(VARIANT* data) = 0;
  virtual HRESULT EnableLossyCompression(VARIANT_BOOL enable) = 0;

 protected:
  ~DIImageRunLengthCompression() = default;
};
QUORIN_DEFINE_IID(DIImageRunLengthCompression, 0xA95F6C54, 0x3E9D, 0x3ECD, 0x99, 0x9A, 0xE4, 0x14,
                  0xB4, 0x64, 0x98, 0x11);

struct DIImageEdit : IDispatch {
  virtual HRESULT ClearRows() = 0;

 protected:
  ~DIImageEdit() = default;
};
QUORIN_DEFINE_IID(DIImageEdit, 0x64D799FE, 0x9EF5, 0x3F44, 0xA7, 0xEE, 0xAA, 0xF5, 0x7C, 0x63, 0xC4,
                  0x87);

struct DITriggerNumber : IDispatch {
  virtual HRESULT put_TriggerNumber(LONG trigger) = 0;
  virtual HRESULT get_TriggerNumber(LONG* trigger) = 0;

 protected:
  ~DITriggerNumber() = default;
};
QUORIN_DEFINE_IID(DITriggerNumber, 0x500360BD, 0x58E9, 0x3AC3, 0x99, 0x06, 0x74, 0x54, 0x99, 0xF6,
                  0xC4, 0x13);

// The image objects' internal interface as the sensor device object fills them: the hardware
// image block decoders with a region of interest, the frame's counters, the black level and
// the block format.
struct IScannerImageInternal2 : IScannerImageInternal {
  virtual HRESULT _GetImageDataPtr(BYTE** pixels) = 0;
  virtual HRESULT _SetDataFromCompressedImage(const BYTE* block, ULONG size, USHORT x1, USHORT y1,
                                              USHORT x2, USHORT y2) = 0;
  virtual HRESULT _GetFrameNumber(LONG* frame) = 0;
  virtual HRESULT _SetFrameNumber(LONG frame) = 0;
  virtual HRESULT _GetTimestamp(ULONG* timestamp) = 0;
  virtual HRESULT _SetTimestamp(ULONG timestamp) = 0;
  virtual HRESULT _GetTriggerCount(LONG* trigger) = 0;
  virtual HRESULT _SetTriggerCount(LONG trigger) = 0;
  virtual HRESULT _GetImageMarker(ULONG* marker) = 0;
  virtual HRESULT _SetImageMarker(ULONG marker) = 0;
  virtual HRESULT _GetImageCounter(ULONG* counter) = 0;
  virtual HRESULT _SetImageCounter(ULONG counter) = 0;
  virtual HRESULT _GetOrigin(LONG* x, LONG* y) = 0;
  virtual HRESULT _SetOrigin(LONG x, LONG y) = 0;
  virtual HRESULT _GetOriginX(LONG* x) = 0;
  virtual HRESULT _GetOriginY(LONG* y) = 0;
  virtual HRESULT _GetSize(LONG* width, LONG* height) = 0;
  virtual HRESULT _GetWidth(LONG* width) = 0;
  virtual HRESULT _GetHeight(LONG* height) = 0;
  virtual HRESULT _GetBlackLevel(BYTE* level) = 0;
  virtual HRESULT _SetBlackLevel(BYTE level) = 0;
  virtual HRESULT _SetDataFromImage(const BYTE* block, ULONG size, USHORT x1, USHORT y1, USHORT x2,
                                    USHORT y2) = 0;
  virtual HRESULT _SetImageType(ULONG type) = 0;
  virtual HRESULT _GetImageType(ULONG* type) = 0;
  virtual HRESULT _GetImageMirror(VARIANT_BOOL* horizontal, VARIANT_BOOL* vertical) = 0;

 protected:
  ~IScannerImageInternal2() = default;
};
QUORIN_DEFINE_IID(IScannerImageInternal2, 0x4A06C6DE, 0x7887, 0x3C03, 0x83, 0xB2, 0xFA, 0xBE, 0x11,
                  0x81, 0xA9, 0x92);

// The scan line class: one laser line extracted from a frame, as the capture store receives it.
inline constexpr CLSID CLSID_CoMScannerLineKeskD = {
    0x4699FCFE, 0xF1FC, 0x364E, {0x9F, 0x69, 0xED, 0x5F, 0xC0, 0x3B, 0x2F, 0xA1}};

// Dual; of the scan line objects: the points and their attributes as arrays, one per point.
struct DICoMScannerLine : IDispatch {
  virtual HRESULT put_FrameNumber(LONG frame) = 0;
  virtual HRESULT get_FrameNumber(LONG* frame) = 0;
  virtual HRESULT GetPointData(VARIANT* points) = 0;
  virtual HRESULT SetPointData(VARIANT points) = 0;
  virtual HRESULT GetQuality(VARIANT* quality) = 0;
  virtual HRESULT SetQuality(VARIANT quality) = 0;
  virtual HRESULT GetIntensity(VARIANT* intensity) = 0;
  virtual HRESULT SetIntensity(VARIANT intensity) = 0;
  virtual HRESULT GetSize(LONG* size) = 0;
  virtual HRESULT SetSize(LONG size) = 0;
  virtual HRESULT put_PointType(LONG type) = 0;
  virtual HRESULT get_PointType(LONG* type) = 0;

 protected:
  ~DICoMScannerLine() = default;
};
QUORIN_DEFINE_IID(DICoMScannerLine, 0x2B2D89E1, 0xE41C, 0x396C, 0xA6, 0x2A, 0xAC, 0xB8, 0xD2, 0x7A,
                  0x52, 0x68);

struct DIScannerLine2 : DICoMScannerLine {
  virtual HRESULT put_ChannelNumber(LONG channel) = 0;
  virtual HRESULT get_ChannelNumber(LONG* channel) = 0;
  virtual HRESULT GetPointInfoBytes(VARIANT* info) = 0;

 protected:
  ~DIScannerLine2() = default;
};
QUORIN_DEFINE_IID(DIScannerLine2, 0x63AAA71C, 0x2F3D, 0x3230, 0x92, 0x84, 0x18, 0x11, 0x07, 0xED, 0x84,
                  0x66);

struct DIScannerLine3 : DIScannerLine2 {
  virtual HRESULT GetEALP(VARIANT* values) = 0;
  virtual HRESULT GetTime(VARIANT* times) = 0;

 protected:
  ~DIScannerLine3() = default;
};
QUORIN_DEFINE_IID(DIScannerLine3, 0x7463F5F1, 0x9157, 0x3599, 0x84, 0x19, 0x71, 0x30, 0xA0, 0x39, 0xE8,
                  0xDA);

struct DIScannerLineRealTime : IDispatch {
  virtual HRESULT put_RealTimeData(VARIANT_BOOL realTime) = 0;
  virtual HRESULT get_RealTimeData(VARIANT_BOOL* realTime) = 0;

 protected:
  ~DIScannerLineRealTime() = default;
};
QUORIN_DEFINE_IID(DIScannerLineRealTime, 0x4582BEA7, 0x05F5, 0x371F, 0xBE, 0xDC, 0xBB, 0x9D, 0x14,
                  0x86, 0xC2, 0xD4);

// The whole stripe as the bytes of its binary form (VT_ARRAY of VT_UI1).
struct DIScannerLineTransfer : IDispatch {
  virtual HRESULT _GetScanStripe(VARIANT* stripe) = 0;

 protected:
  ~DIScannerLineTransfer() = default;
};
QUORIN_DEFINE_IID(DIScannerLineTransfer, 0xC18ABA43, 0xFDA4, 0x3B1D, 0x9D, 0x69, 0x1D, 0xC9, 0x96,
                  0x5F, 0x7C, 0x17);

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
  // The video window's size; M_IMGG_HW_SETTINGS for an inverted window.
  virtual HRESULT GetExpectedImageSize(LONG* width, LONG* height) = 0;
  // The controller's counters of its last frame; validity holds M_GFIV_* bits for the counters
  // it gives.
  virtual HRESULT GetFrameInfo(LONG* validity, LONG* imageCounter, LONG* imageMarker,
                               LONG* imageTime, LONG* triggerCounter,
                               VARIANT_BOOL incrementMarker) = 0;
  // The controller's image marker, incremented afterwards when asked.
  virtual HRESULT QueryImageMarker(LONG* imageMarker, VARIANT_BOOL incrementMarker) = 0;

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

struct DICoMSettingsProfile;

// Dual; of the scanner module (CoMScannerModuleKeskD).
struct DICoMScannerModuleKeskD : IDispatch {
  // The sensor device object (CoKeskD).
  virtual HRESULT GetScanner(IUnknown** scanner) = 0;
  // The field-of-view calibration object (CoMFOVCalibrationKeskD).
  virtual HRESULT GetFOVCalibration(IUnknown** calibration) = 0;
  // The laser (DILaser), the power switch (DISwitch) and the frame counter (DIFrameCounter).
  virtual HRESULT GetLaser(IUnknown** laser) = 0;
  virtual HRESULT GetPowerSwitch(IUnknown** powerSwitch) = 0;
  virtual HRESULT GetFrameCounter(IUnknown** counter) = 0;
  virtual HRESULT GetProfiles(DICoMSettingsProfile** profiles) = 0;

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
  // Starts the sensor capture and the threads that feed the stores; StopAcquisition ends it.
  virtual HRESULT StartAcquisition() = 0;
  virtual HRESULT StopAcquisition() = 0;
  // The stores that receive the scan lines (DICaptureStoreD) and the scan images.
  virtual HRESULT put_CaptureStore(IUnknown* store) = 0;
  virtual HRESULT put_CaptureImageStore(IUnknown* store) = 0;
  // flowLoggerRedirection: the address of the calling process's flow logger; a second call
  // fails with "AlreadyInitialised".
  virtual HRESULT Initialize(LONGLONG flowLoggerRedirection) = 0;
  virtual HRESULT GetTriggerSwitch(IUnknown** triggerSwitch) = 0;
  // Releases the module's components.
  virtual HRESULT Uninitialize() = 0;
  virtual HRESULT get_CaptureStore(IUnknown** store) = 0;
  virtual HRESULT get_CaptureImageStore(IUnknown** store) = 0;
  virtual HRESULT GetCalibration(IUnknown** calibration) = 0;
  virtual HRESULT GetLaser(IUnknown** laser) = 0;
  virtual HRESULT GetPowerSwitch(IUnknown** powerSwitch) = 0;
  virtual HRESULT IsReflectionFilterEnabled(VARIANT_BOOL* enabled) = 0;
  // Sets the reflection filter and, on Vinta-family heads, the weak-signal thresholds of a
  // recovery percentage (0 to 100).
  virtual HRESULT SetProcessingSettingsHack(VARIANT_BOOL enableReflectionFilter,
                                            int weakSignalRecoveryPercentage) = 0;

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

// Dual; of the scanner module: 3D noise reduction of the line extraction.
struct DI3DANRMode : IDispatch {
  virtual HRESULT Set3DANRMode(VARIANT_BOOL enable) = 0;

 protected:
  ~DI3DANRMode() = default;
};
QUORIN_DEFINE_IID(DI3DANRMode, 0x8E43F1CC, 0xA600, 0x3FC0, 0x8A, 0x4A, 0x15, 0x23, 0x31, 0x21, 0x43,
                  0xD6);

// Events of the scanner module (default source):
//   DISPID 1 OnReflectionFilterEnabled(VARIANT_BOOL enabled)
struct _DFilterEvents : IDispatch {
 protected:
  ~_DFilterEvents() = default;
};
QUORIN_DEFINE_IID(_DFilterEvents, 0x11FB3BE9, 0x9956, 0x3291, 0x9B, 0x25, 0x64, 0x5D, 0x9E, 0xBB,
                  0xBA, 0x98);
inline constexpr const IID& DIID__DFilterEvents = IID__DFilterEvents;
inline constexpr DISPID DISPID_OnReflectionFilterEnabled = 1;

// The scanner module class, created by the scanner service.
inline constexpr CLSID CLSID_CoMScannerModuleKeskD = {
    0x3918FA17, 0x7048, 0x3886, {0xB8, 0xA5, 0xE6, 0x95, 0x98, 0x49, 0xAC, 0x95}};

// The classes the scanner module creates, by their versioned ProgIDs.
inline constexpr const char16_t* kKeskDProgId = u"Quorin.KeskDscanner.KeskD.3";
inline constexpr const char16_t* kTriggerSwitchKeskDProgId = u"Quorin.KeskDscanner.TriggerSwitchKeskD.3";
inline constexpr const char16_t* kPowerSwitchKeskDProgId = u"Quorin.KeskDscanner.PowerSwitchKeskD.3";
inline constexpr const char16_t* kFOVCalibrationKeskDProgId = u"Quorin.KeskDscanner.FOVCalibrationKeskD.3";
inline constexpr const char16_t* kFrameCounterKeskDProgId = u"Quorin.KeskDscanner.FrameCounterKeskD.3";
inline constexpr const char16_t* kSettingsProfileKeskDProgId = u"Quorin.KeskDscanner.SettingsProfileKeskD.3";
inline constexpr const char16_t* kLaserKeskDProgId = u"Quorin.KeskDscanner.LaserKeskD.3";
inline constexpr const char16_t* kLaserKeskD2ProgId = u"Quorin.KeskDscanner.LaserKeskD2.3";
inline constexpr const char16_t* kScannerImageMProgId = u"Quorin.KeskDscanner.ScannerImageM.3";
inline constexpr const char16_t* kScannerLineKeskDProgId = u"Quorin.KeskDscanner.ScannerLineKeskD.3";

inline constexpr CLSID CLSID_CoMTriggerSwitchKeskD = {
    0x9ED80DE3, 0x89E5, 0x3525, {0xB8, 0x46, 0x19, 0x5E, 0x59, 0xD5, 0xEE, 0xDC}};
inline constexpr CLSID CLSID_CoMPowerSwitchKeskD = {
    0xD984116E, 0xB72F, 0x3617, {0x8E, 0xBE, 0xD4, 0x70, 0x5C, 0xB5, 0x86, 0xCB}};
inline constexpr CLSID CLSID_CoMFrameCounterKeskD = {
    0xCC32593A, 0x77AC, 0x3C90, {0xBD, 0xA9, 0x04, 0xFF, 0x48, 0x6E, 0x93, 0xBE}};
inline constexpr CLSID CLSID_CoMSettingsProfileKeskD = {
    0x032D7E86, 0x23A9, 0x3C52, {0x9B, 0x3B, 0xE7, 0x2C, 0xC7, 0xF5, 0x8E, 0x55}};
inline constexpr CLSID CLSID_CoMLaserKeskD = {
    0x57F9716B, 0x4E69, 0x3716, {0x8D, 0x3C, 0xF8, 0x5F, 0x8C, 0x52, 0xEA, 0x0E}};
inline constexpr CLSID CLSID_CoMLaserKeskD2 = {
    0xF97204ED, 0x7C56, 0x3876, {0xB3, 0x28, 0xB1, 0x93, 0xE1, 0xE7, 0x3C, 0x07}};

// Dual; the sensor device object's default interface.
struct DICoKeskD : IDispatch {
  // Connects with the settings last applied.
  virtual HRESULT Connect() = 0;
  virtual HRESULT SetServerIP(BSTR address) = 0;
  virtual HRESULT EnableKeepAlive(VARIANT_BOOL enable) = 0;
  // Switches the sensor laser off and disconnects; S_OK when not connected.
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT IsConnected(VARIANT_BOOL* connected) = 0;
  virtual HRESULT SetScannerPowerEnabled(USHORT power) = 0;
  // Non-zero while the scanner head is powered.
  virtual HRESULT GetScannerPowerEnabled(USHORT* powered) = 0;

 protected:
  ~DICoKeskD() = default;
};
QUORIN_DEFINE_IID(DICoKeskD, 0xECDB10AD, 0xACC5, 0x34F9, 0x9F, 0xD1, 0xCF, 0x84, 0xDB, 0xBA, 0xEE,
                  0xFA);

// Of the sensor device object: the dynamic laser power control (DLPC), its twelve parameters
// (rolling shutter width, under- and overexposure thresholds and targets, target intensity,
// spike tolerance interval, the VISEL, GREEDY and FREEZE flags, peak width, maximum laser
// power) and its switch.
struct DICoKeskDstsDLPControl : IUnknown {
  virtual HRESULT SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp, BYTE oeThreshold,
                          BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval,
                          VARIANT_BOOL visel, VARIANT_BOOL greedy, VARIANT_BOOL freeze,
                          BYTE peakWidth, USHORT maxLp) = 0;
  virtual HRESULT GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp, BYTE* oeThreshold,
                          BYTE* oeTargetInt, BYTE* targetInt, BYTE* spikeTolInterval,
                          VARIANT_BOOL* visel, VARIANT_BOOL* greedy, VARIANT_BOOL* freeze,
                          BYTE* peakWidth, USHORT* maxLp) = 0;
  virtual HRESULT SetDLPCEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT GetDLPCEnabled(VARIANT_BOOL* enabled) = 0;

 protected:
  ~DICoKeskDstsDLPControl() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsDLPControl, 0xEE17A400, 0x8C0F, 0x3C6F, 0xA1, 0xC4, 0xCA, 0xED, 0xD0,
                  0x7F, 0x59, 0xF9);

// Of the sensor device object (vtable only): the visor, the head's temperatures (target 0: the
// sensor board) and the scanner type of the sensor information.
struct DICoKeskDstsSensor : IUnknown {
  virtual HRESULT GetVisorOpen(VARIANT_BOOL* open) = 0;
  virtual HRESULT GetTemperature(USHORT target, double* celsius) = 0;
  virtual HRESULT GetScannerType(LONG* scannerType) = 0;

 protected:
  ~DICoKeskDstsSensor() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsSensor, 0xE92F726E, 0xF768, 0x3597, 0x9D, 0x70, 0x63, 0xE6, 0xBC, 0x83,
                  0x8C, 0x46);

// Events of the power switch: DISPID 1 OnSwitched(VARIANT_BOOL up)
inline constexpr IID DIID__DSwitchEvents = {
    0x2D435BCF, 0x8175, 0x32D6, {0xAC, 0xDE, 0x7B, 0x56, 0xF1, 0xAA, 0x34, 0x14}};

// Dual; of the trigger switch, the power switch and the frame counter: the sensor device object
// they work on.
struct DICoMTriggerSwitchKeskD : IDispatch {
  virtual HRESULT put_KeskDServer(IUnknown* sensor) = 0;
  virtual HRESULT get_KeskDServer(IUnknown** sensor) = 0;

 protected:
  ~DICoMTriggerSwitchKeskD() = default;
};
QUORIN_DEFINE_IID(DICoMTriggerSwitchKeskD, 0xE43B14CB, 0xE5A2, 0x3106, 0x96, 0xF6, 0x08, 0xEE, 0x52,
                  0xA5, 0x01, 0xCD);

struct DICoMPowerSwitchKeskD : IDispatch {
  virtual HRESULT put_KeskDServer(DICoKeskD* sensor) = 0;
  virtual HRESULT get_KeskDServer(DICoKeskD** sensor) = 0;

 protected:
  ~DICoMPowerSwitchKeskD() = default;
};
QUORIN_DEFINE_IID(DICoMPowerSwitchKeskD, 0x6BD263C6, 0x4A7C, 0x36CA, 0xA8, 0x1A, 0x73, 0x7D, 0xB3,
                  0xFA, 0x38, 0x81);

struct DICoMFrameCounterKeskD : IDispatch {
  virtual HRESULT put_KeskDServer(IUnknown* sensor) = 0;
  virtual HRESULT get_KeskDServer(IUnknown** sensor) = 0;

 protected:
  ~DICoMFrameCounterKeskD() = default;
};
QUORIN_DEFINE_IID(DICoMFrameCounterKeskD, 0xD186394A, 0x3580, 0x3301, 0x86, 0x7A, 0x95, 0x4C, 0x84,
                  0x06, 0xD6, 0x70);

// Dual. The scanner's frame numbers.
struct DIFrameCounter : IDispatch {
  virtual HRESULT Reset() = 0;
  virtual HRESULT WaitForNextValue(LONG* frame) = 0;
  // The frame number of the last frame received from the scanner.
  virtual HRESULT GetCurrentValue(LONG* frame) = 0;
  // Waits up to 2000 ms for the next frame number ("TimeOut").
  virtual HRESULT WaitForNextRTValue(LONG* frame) = 0;

 protected:
  ~DIFrameCounter() = default;
};
QUORIN_DEFINE_IID(DIFrameCounter, 0x455E5DC5, 0x9FDA, 0x3D7B, 0x93, 0xE7, 0x77, 0xF7, 0x84, 0x3A,
                  0x68, 0xDB);

// Dual; of the settings profile object: named settings profiles of the sensor (not supported:
// E_NOTIMPL).
struct DICoMSettingsProfile : IDispatch {
  virtual HRESULT put_KeskDServer(IUnknown* sensor) = 0;
  virtual HRESULT get_KeskDServer(IUnknown** sensor) = 0;
  virtual HRESULT LoadCurrentProfile(BSTR profileName) = 0;
  virtual HRESULT SaveCurrentProfile(BSTR profileName) = 0;
  virtual HRESULT HasProfile(BSTR profileName, VARIANT_BOOL* has) = 0;
  virtual HRESULT SetFileName(BSTR fileName) = 0;
  virtual HRESULT CopyProfile(BSTR sourceProfileFile, BSTR profileName) = 0;
  virtual HRESULT RemoveProfile(BSTR profileName) = 0;

 protected:
  ~DICoMSettingsProfile() = default;
};
QUORIN_DEFINE_IID(DICoMSettingsProfile, 0xEB8F8F15, 0xC9DD, 0x3FA1, 0xAB, 0xFA, 0x61, 0xA9, 0x58, 0x8E,
                  0x8A, 0xB5);

// Dual; of the laser objects: the sensor device object they work on.
struct DICoMLaserKeskD : IDispatch {
  virtual HRESULT put_KeskDServer(IUnknown* sensor) = 0;
  virtual HRESULT get_KeskDServer(IUnknown** sensor) = 0;

 protected:
  ~DICoMLaserKeskD() = default;
};
QUORIN_DEFINE_IID(DICoMLaserKeskD, 0x1E50DCF0, 0xEB48, 0x3787, 0x8E, 0x97, 0x15, 0xE5, 0x5A, 0x09,
                  0xC4, 0xE2);

// Dual; of the laser objects: the laser intensity, 0 to 63.
struct DILaser : IDispatch {
  virtual HRESULT put_Intensity(LONG intensity) = 0;
  virtual HRESULT get_Intensity(LONG* intensity) = 0;
  virtual HRESULT put_HighLimit(LONG limit) = 0;
  virtual HRESULT get_HighLimit(LONG* limit) = 0;
  virtual HRESULT put_LowLimit(LONG limit) = 0;
  virtual HRESULT get_LowLimit(LONG* limit) = 0;
  virtual HRESULT IncreaseIntensity(LONG amount) = 0;
  virtual HRESULT DecreaseIntensity(LONG amount) = 0;

 protected:
  ~DILaser() = default;
};
QUORIN_DEFINE_IID(DILaser, 0xBCF7CA07, 0xA6B2, 0x3310, 0x96, 0x38, 0xEA, 0xEE, 0x05, 0x80, 0x64, 0xFA);

// Dual; of the laser with channels: intensities, exposure times and the channel mode by
// channel mask (1, 2 and 4; 7 for all).
struct DILaser2 : DILaser {
  virtual HRESULT SetIntensityChannel(LONG channelMask, LONG intensity) = 0;
  virtual HRESULT GetIntensityChannel(LONG channelMask, LONG* intensity) = 0;
  virtual HRESULT IncreaseIntensityChannel(LONG channelMask, LONG amount) = 0;
  virtual HRESULT DecreaseIntensityChannel(LONG channelMask, LONG amount) = 0;
  virtual HRESULT EnableAllChannelMode() = 0;
  virtual HRESULT EnableSingleChannelMode(LONG channelMask) = 0;
  virtual HRESULT GetChannelMode(LONG* channelMask) = 0;
  virtual HRESULT GetExposureTime(LONG channelMask, LONG* exposure) = 0;
  virtual HRESULT SetExposureTime(LONG channelMask, LONG exposure) = 0;

 protected:
  ~DILaser2() = default;
};
QUORIN_DEFINE_IID(DILaser2, 0x90979629, 0xA84D, 0x3BBA, 0x82, 0x3D, 0x71, 0x7A, 0xC2, 0xCD, 0xEB,
                  0x49);

// Dual; of the lasers: the sensor's DLPC, its switch and its twelve parameters (as
// DICoKeskDstsDLPControl's).
struct DILaser3 : IDispatch {
  virtual HRESULT EnableDLPC() = 0;
  virtual HRESULT DisableDLPC() = 0;
  virtual HRESULT SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp, BYTE oeThreshold,
                          BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval,
                          VARIANT_BOOL visel, VARIANT_BOOL greedy, VARIANT_BOOL freeze,
                          BYTE peakWidth, USHORT maxLp) = 0;
  virtual HRESULT GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp, BYTE* oeThreshold,
                          BYTE* oeTargetInt, BYTE* targetInt, BYTE* spikeTolInterval,
                          VARIANT_BOOL* visel, VARIANT_BOOL* greedy, VARIANT_BOOL* freeze,
                          BYTE* peakWidth, USHORT* maxLp) = 0;
  virtual HRESULT IsDLPCEnabled(VARIANT_BOOL* enabled) = 0;

 protected:
  ~DILaser3() = default;
};
QUORIN_DEFINE_IID(DILaser3, 0xBE25E57F, 0x87CD, 0x3C72, 0x9D, 0x71, 0xA6, 0xB9, 0xA6, 0xCA, 0xE0,
                  0x5D);

// Dual; the default interface of the laser with channels (no members of its own).
struct DICoMLaserKeskD2 : IDispatch {
 protected:
  ~DICoMLaserKeskD2() = default;
};
QUORIN_DEFINE_IID(DICoMLaserKeskD2, 0xA69028E8, 0x3CD2, 0x395D, 0xB4, 0x51, 0xB1, 0x73, 0x1F, 0x17,
                  0x88, 0x99);

// Dual; of the single-channel laser: the sensor's rolling shutter width (integration lines).
struct DIExposuretime : IDispatch {
  virtual HRESULT GetRollingShutterWidth(LONG* width) = 0;
  virtual HRESULT SetRollingShutterWidth(LONG width) = 0;

 protected:
  ~DIExposuretime() = default;
};
QUORIN_DEFINE_IID(DIExposuretime, 0x06A7486E, 0xFAAD, 0x3278, 0xB1, 0xED, 0xAF, 0xB2, 0x0E, 0xBF,
                  0x60, 0x48);

// Events of the lasers (dispatch interfaces, one connection point each):
//   _DLaserEvents (default source)  DISPID 1 OnChangeIntensity(LONG newIntensity)
//   _DLaserControlEvents            DISPID 1 OnActivated(bool activated)  (only ever false)
//   _DLaser2Events                  DISPID 1 OnChangeIntensityChannel(LONG channel, LONG
//                                   intensity), 2 OnChangeChannelMode(LONG mask), 3
//                                   OnChangeExposureTime(LONG mask, LONG exposure); only 2 is
//                                   fired
//   _DLaser3Events                  DISPID 1 OnDLPCEnabled(bool enabled)
// The single-channel laser passes the flags as VT_BOOL, the laser with channels as VT_I2
// holding -1 or 0.
inline constexpr IID DIID__DLaserEvents = {
    0x8DD71DBB, 0x2A18, 0x3215, {0xA2, 0x32, 0x40, 0x83, 0xD0, 0x3F, 0x05, 0xE4}};
inline constexpr IID DIID__DLaserControlEvents = {
    0x6E145B6A, 0x8B91, 0x340D, {0xAE, 0xD3, 0x3A, 0x47, 0x83, 0xBF, 0xA0, 0xC5}};
inline constexpr IID DIID__DLaser2Events = {
    0xDD5F170C, 0xDB3A, 0x3023, {0x98, 0xC0, 0x70, 0x26, 0xDD, 0xA6, 0xE6, 0xC9}};
inline constexpr IID DIID__DLaser3Events = {
    0x19FBDE51, 0x6784, 0x36B1, {0xAE, 0xDF, 0xB9, 0xBB, 0xD0, 0xBB, 0xD1, 0xDC}};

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
  virtual HRESULT StopCapture() = 0;
  // Applies the device settings document (or, for none, the settings last applied) and starts
  // the capture.
  virtual HRESULT StartCapture(BSTR measureSettings) = 0;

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

// Of the sensor device object (vtable only): laser power (of the channels selected for
// writing; read from the one selected for reading), its per-line and linearisation tables
// (VT_ARRAY of VT_UI2, 1024 and 4096 values), the laser switches and the power as a percentage.
struct DICoKeskDstsLaserPower : IUnknown {
  virtual HRESULT GetLaserPower(USHORT* power) = 0;
  virtual HRESULT SetLaserPower(USHORT power) = 0;
  virtual HRESULT SetPerLineLPTableValue(SHORT index, USHORT value) = 0;
  virtual HRESULT GetPerLineLPTableValue(SHORT index, USHORT* value) = 0;
  virtual HRESULT SetPerLineLPTableOffset(USHORT offset) = 0;
  virtual HRESULT GetPerLineLPTableOffset(USHORT* offset) = 0;
  virtual HRESULT SetPerLineLPTable(VARIANT table) = 0;
  virtual HRESULT GetPerLineLPTable(VARIANT* table) = 0;
  virtual HRESULT SetLinearisationLPLUTValue(SHORT index, USHORT value) = 0;
  virtual HRESULT GetLinearisationLPLUTValue(SHORT index, USHORT* value) = 0;
  virtual HRESULT SetLinearisationLPLUT(VARIANT table) = 0;
  virtual HRESULT GetLinearisationLPLUT(VARIANT* table) = 0;
  virtual HRESULT SetLaserEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT GetLaserEnabled(VARIANT_BOOL* enabled) = 0;
  // The sensor laser, spot laser and LED together.
  virtual HRESULT LaserOn(VARIANT_BOOL on) = 0;
  virtual HRESULT CalculateLaserPowerPercentage(USHORT power, double* percentage) = 0;

 protected:
  ~DICoKeskDstsLaserPower() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsLaserPower, 0xE140DD17, 0x6E66, 0x4708, 0xB2, 0xB5, 0xBA, 0x7B, 0x02,
                  0x75, 0x47, 0x77);

// Of the sensor device object (vtable only): external triggering. Pulse delays and widths in
// prescaled counter ticks or in seconds.
struct DICoKeskDstsTriggering : IUnknown {
  virtual HRESULT SetTriggering(VARIANT_BOOL on) = 0;
  virtual HRESULT GetTriggering(VARIANT_BOOL* on) = 0;
  virtual HRESULT SetTriggerMode(ULONG mode) = 0;
  virtual HRESULT GetTriggerMode(ULONG* mode) = 0;
  virtual HRESULT SetTriggerActiveState(VARIANT_BOOL state) = 0;
  virtual HRESULT GetTriggerActiveState(VARIANT_BOOL* state) = 0;
  virtual HRESULT SetTriggerSinglePulseDelay(USHORT ticks) = 0;
  virtual HRESULT GetTriggerSinglePulseDelay(USHORT* ticks) = 0;
  virtual HRESULT SetTriggerSinglePulseDelayS(double seconds) = 0;
  virtual HRESULT GetTriggerSinglePulseDelayS(double* seconds) = 0;
  virtual HRESULT SetTriggerRepeatPulseDelay(USHORT ticks) = 0;
  virtual HRESULT GetTriggerRepeatPulseDelay(USHORT* ticks) = 0;
  virtual HRESULT SetTriggerRepeatPulseDelayS(double seconds) = 0;
  virtual HRESULT GetTriggerRepeatPulseDelayS(double* seconds) = 0;
  virtual HRESULT SetTriggerSinglePulseWidth(USHORT ticks) = 0;
  virtual HRESULT GetTriggerSinglePulseWidth(USHORT* ticks) = 0;
  virtual HRESULT SetTriggerRepeatPulseWidth(USHORT ticks) = 0;
  virtual HRESULT GetTriggerRepeatPulseWidth(USHORT* ticks) = 0;
  virtual HRESULT SetTriggerRepeatPulseCount(USHORT count) = 0;
  virtual HRESULT GetTriggerRepeatPulseCount(USHORT* count) = 0;
  virtual HRESULT SetTriggerPulseWidthS(double seconds) = 0;
  virtual HRESULT GetTriggerPulseWidthS(double* seconds) = 0;
  // The trigger pulses skipped between two used ones (trigger mode 2 when not 0, else 0).
  virtual HRESULT SetTriggerSkipPulseCount(USHORT count) = 0;
  virtual HRESULT GetTriggerSkipPulseCount(USHORT* count) = 0;

 protected:
  ~DICoKeskDstsTriggering() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsTriggering, 0x682DCF5C, 0x37F8, 0x35A2, 0xB8, 0x6F, 0x22, 0x80, 0x64,
                  0x00, 0x16, 0x83);

// Of the sensor device object (vtable only): windows (x2, y2 inclusive), delays, exposure,
// subsampling and frame rates.
struct DICoKeskDstsCapture : IUnknown {
  virtual HRESULT SetVideoWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2) = 0;
  virtual HRESULT GetVideoWindow(USHORT* x1, USHORT* y1, USHORT* x2, USHORT* y2) = 0;
  virtual HRESULT SetSensorWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2) = 0;
  virtual HRESULT GetSensorWindow(USHORT* x1, USHORT* y1, USHORT* x2, USHORT* y2) = 0;
  virtual HRESULT SetRowDelay(USHORT delay) = 0;
  virtual HRESULT GetRowDelay(USHORT* delay) = 0;
  virtual HRESULT SetFrameDelay(USHORT delay) = 0;
  virtual HRESULT GetFrameDelay(USHORT* delay) = 0;
  // The exposure time in integration lines (rolling shutter width).
  virtual HRESULT SetIntegrationLines(USHORT lines) = 0;
  virtual HRESULT GetIntegrationLines(USHORT* lines) = 0;
  // The exposure time in microseconds.
  virtual HRESULT SetIntegrationTime(ULONG microseconds) = 0;
  virtual HRESULT GetIntegrationTime(ULONG* microseconds) = 0;
  virtual HRESULT EnableSubsampling(BYTE mode, BYTE hSub, BYTE vSub, BYTE hAvr, BYTE vAvr) = 0;
  virtual HRESULT DisableSubsampling() = 0;
  virtual HRESULT GetPixelRate(DOUBLE* hz) = 0;
  // Frames per second.
  virtual HRESULT GetFrameRate(DOUBLE* framesPerSecond) = 0;
  virtual HRESULT CalculateFrameRate(BYTE mode, BYTE hSub, BYTE vSub, BYTE hAvr, BYTE vAvr,
                                     USHORT rowDelay, USHORT frameDelay, USHORT xLength,
                                     USHORT yLength, DOUBLE* hz) = 0;
  virtual HRESULT CalculateExposurePercentage(ULONG exposureMicroseconds, double* percentage) = 0;

 protected:
  ~DICoKeskDstsCapture() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsCapture, 0x4F8D459B, 0x2526, 0x45DF, 0x98, 0xE3, 0xA7, 0x1B, 0x64,
                  0xE3, 0x6D, 0x09);

struct DICoKeskDstsCapture2 : DICoKeskDstsCapture {
  // Each output that is not null receives its value.
  virtual HRESULT GetSubsampling(VARIANT_BOOL* enabled, BYTE* mode, BYTE* hSub, BYTE* vSub,
                                 BYTE* hAvr, BYTE* vAvr) = 0;
  virtual HRESULT GetCaptureTimeParameters(double* capturePeriod, double* captureOffset) = 0;

 protected:
  ~DICoKeskDstsCapture2() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsCapture2, 0x6CAC90C2, 0xF1DA, 0x471E, 0x97, 0xFB, 0xC9, 0x99, 0xEE,
                  0x28, 0xBA, 0x8B);

// Of the sensor device object (vtable only): the intensity look-up table (VT_ARRAY of VT_UI1,
// 1024 values), offset and gains.
struct DICoKeskDstsImageIntensity : IUnknown {
  virtual HRESULT SetIntensityLUT(VARIANT table) = 0;
  virtual HRESULT GetIntensityLUT(VARIANT* table) = 0;
  virtual HRESULT SetIntensityLUTValue(USHORT index, BYTE value) = 0;
  virtual HRESULT GetIntensityLUTValue(USHORT index, BYTE* value) = 0;
  virtual HRESULT SetIntensityOffset(BYTE offset) = 0;
  virtual HRESULT GetIntensityOffset(BYTE* offset) = 0;
  virtual HRESULT SetIntensityGain(BYTE gain0, BYTE gain1, BYTE gain2, BYTE gain3,
                                   BYTE lowLight) = 0;
  virtual HRESULT GetIntensityGain(BYTE* gain0, BYTE* gain1, BYTE* gain2, BYTE* gain3,
                                   BYTE* lowLight) = 0;

 protected:
  ~DICoKeskDstsImageIntensity() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsImageIntensity, 0x214B4A82, 0x4598, 0x3A43, 0xAE, 0x17, 0x13, 0x78,
                  0x31, 0xF2, 0x30, 0x3E);

// Of the sensor device object (vtable only): the hardware image compression.
struct DICoKeskDstsHWImageCompression : IUnknown {
  virtual HRESULT SetImageHWCompression(VARIANT_BOOL enabled) = 0;
  virtual HRESULT GetImageHWCompression(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT SetImageHWCompressionMethod(BYTE method) = 0;
  virtual HRESULT GetImageHWCompressionMethod(BYTE* method) = 0;
  virtual HRESULT SetImageHWCompressionFixedThreshold(BYTE threshold) = 0;
  virtual HRESULT GetImageHWCompressionFixedThreshold(BYTE* threshold) = 0;
  virtual HRESULT SetImageHWCompressionDynamicThreshold(BYTE threshold) = 0;
  virtual HRESULT GetImageHWCompressionDynamicThreshold(BYTE* threshold) = 0;
  virtual HRESULT SetImageHWCompressionMaxCentroidWidth(USHORT width) = 0;
  virtual HRESULT GetImageHWCompressionMaxCentroidWidth(USHORT* width) = 0;
  virtual HRESULT SetImageHWCompressionMaxCentroidCntPerLine(BYTE count) = 0;
  virtual HRESULT GetImageHWCompressionMaxCentroidCntPerLine(BYTE* count) = 0;
  virtual HRESULT SetImageCompressionParameters(ULONG headTail, ULONG threshold) = 0;
  virtual HRESULT GetImageCompressionParameters(ULONG* headTail, ULONG* threshold) = 0;

 protected:
  ~DICoKeskDstsHWImageCompression() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsHWImageCompression, 0x85FA1DF3, 0xBEF6, 0x39F7, 0x9C, 0x89, 0xDC,
                  0x96, 0x85, 0xD4, 0xF9, 0x0E);

// Of the sensor device object (vtable only): the dynamic region of interest.
struct DICoKeskDstsDynamicROI : IUnknown {
  virtual HRESULT SetDynamicROI(VARIANT_BOOL enabled) = 0;
  virtual HRESULT GetDynamicROI(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT SetDynamicROISkippedFrames(USHORT frames) = 0;
  virtual HRESULT GetDynamicROISkippedFrames(USHORT* frames) = 0;

 protected:
  ~DICoKeskDstsDynamicROI() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsDynamicROI, 0x382C4207, 0xAB3E, 0x3677, 0xAA, 0xDF, 0x1C, 0x31, 0x20,
                  0xA7, 0xF7, 0x01);

// Of the sensor device object (vtable only): the spot laser.
struct DICoKeskDstsSpotLaser : IUnknown {
  virtual HRESULT SetSpotLaserFixed(USHORT level) = 0;
  virtual HRESULT GetSpotLaserFixed(USHORT* level) = 0;
  virtual HRESULT SetSpotLaserAuto(USHORT minLevel, USHORT maxLevel) = 0;
  virtual HRESULT GetSpotLaserAuto(USHORT* minLevel, USHORT* maxLevel) = 0;
  virtual HRESULT SetSpotLaserEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT GetSpotLaserEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT SetSpotLaserMode(BYTE mode) = 0;
  virtual HRESULT GetSpotLaserMode(BYTE* mode) = 0;

 protected:
  ~DICoKeskDstsSpotLaser() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsSpotLaser, 0xA625443A, 0x77D3, 0x31D6, 0x8D, 0xE2, 0x01, 0x5C, 0x88,
                  0x7A, 0x8A, 0xF5);

// Of the sensor device object (vtable only): the head's LEDs.
struct DICoKeskDstsLEDControl : IUnknown {
  virtual HRESULT SetLEDState(BYTE index, BYTE state, USHORT blinkMilliseconds) = 0;
  virtual HRESULT GetLEDState(BYTE index, BYTE* state, USHORT* blinkMilliseconds) = 0;

 protected:
  ~DICoKeskDstsLEDControl() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsLEDControl, 0xA60B5695, 0xD9D7, 0x3F59, 0xA6, 0xA7, 0x6A, 0x8E, 0x09,
                  0xD0, 0x25, 0x2B);

// Of the sensor device object (vtable only): laser ADCs, GPIO, the trigger counter's prescaler
// and voltages, and the controller's service and debug commands.
struct DICoKeskDstsAdvanced : IUnknown {
  virtual HRESULT GetLaserADC(BYTE adcIndex, USHORT* level) = 0;
  virtual HRESULT SetLaserADCAveraging(USHORT count) = 0;
  virtual HRESULT GetLaserADCAveraging(USHORT* count) = 0;
  virtual HRESULT GetGPIO(BYTE index, VARIANT_BOOL* value) = 0;
  virtual HRESULT SetFPGACounterPrescaller(USHORT prescaler) = 0;
  virtual HRESULT GetFPGACounterPrescaller(USHORT* prescaler) = 0;
  virtual HRESULT GetVoltage(USHORT target, double* voltage) = 0;
  virtual HRESULT SrvShutdown(ULONG code) = 0;
  // Runs a shell command on the controller; its exit code and its output.
  virtual HRESULT ExecShellCmd(BSTR command, LONG* shellError, BSTR* reply) = 0;
  // Runs a command of the control board; its answer.
  virtual HRESULT ControlPCB_RunCommand(BSTR command, BSTR* reply) = 0;
  virtual HRESULT GetFPGARegister(ULONG address, ULONG* value) = 0;
  virtual HRESULT SetFPGARegister(ULONG address, ULONG value) = 0;
  // The register's bits of mask take those of value.
  virtual HRESULT ModifyFPGARegister(ULONG address, ULONG value, ULONG mask) = 0;
  // size 16-bit entries of an FPGA table from offset on, as VT_ARRAY|VT_UI2.
  virtual HRESULT GetFPGATable(ULONG tableRegister, USHORT offset, USHORT size,
                               VARIANT* table) = 0;
  virtual HRESULT SetFPGATable(ULONG tableRegister, USHORT offset, USHORT size,
                               VARIANT table) = 0;

 protected:
  ~DICoKeskDstsAdvanced() = default;
};
QUORIN_DEFINE_IID(DICoKeskDstsAdvanced, 0xA6FBE69D, 0xD191, 0x374A, 0x8A, 0x3A, 0xAC, 0x8E, 0x56,
                  0xBB, 0xB9, 0x77);

// Of the sensor device object (vtable only): the calibration map file on the controller.
struct DICoKeskDFileAccess : IUnknown {
  // Download the calibration map file from the scanner.
  virtual HRESULT DownloadCalibrationMap() = 0;
  // Upload the calibration map file to the scanner.
  virtual HRESULT UploadCalibrationMap() = 0;

 protected:
  ~DICoKeskDFileAccess() = default;
};
QUORIN_DEFINE_IID(DICoKeskDFileAccess, 0x77D5E93F, 0x5CAA, 0x3755, 0xAD, 0x65, 0x48, 0xC1, 0x50,
                  0x1F, 0xEE, 0x5A);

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
  virtual HRESULT get_Switch(VARIANT_BOOL* on) = 0;
  virtual HRESULT ToggleSwitch(VARIANT_BOOL* newValue) = 0;
  virtual HRESULT IsSwitchBlocked(VARIANT_BOOL* blocked) = 0;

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
