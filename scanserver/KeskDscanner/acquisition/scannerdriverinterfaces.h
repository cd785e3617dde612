// What image acquisition calls on the scanner driver's COM objects: the scanner image objects
// of the image buffer, the sensor device object's image grabber and capture settings, and the
// calibration object. Each interface lists the members the capture and conversion threads use,
// in their type library's order; the objects' owners complete the declarations (further
// members go after these) and implement them. IScanImageAccess and IFOVCalibrationAccess are
// the driver's own in-process accessors, reached by QueryInterface.
#pragma once

#include "framework/core/mguid.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscanimage.h"
#include "framework/scandata/mscannerproperties.h"
#include "platform/com/typelib.h"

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

// The scan image inside an image object (CCoMScannerImageM::GetScanImage), valid while the
// caller holds the object.
struct IScanImageAccess : IUnknown {
  virtual MScanImage* GetScanImage() = 0;

 protected:
  ~IScanImageAccess() = default;
};
QUORIN_DEFINE_IID(IScanImageAccess, 0x0EAA5D18, 0x56BE, 0x44DA, 0xAF, 0xF8, 0xCC, 0x69, 0x3F, 0xDE,
                  0xAB, 0xAD);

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

struct DICoKeskDstsCapture : IDispatch {
  virtual HRESULT GetFrameRate(double* hertz) = 0;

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

// CCoMFOVCalibrationKeskD's accessors, each copying under the object's lock.
struct IFOVCalibrationAccess : IUnknown {
  virtual void GetScannerDescription(MQuorinScanner& scanner) = 0;
  virtual void GetHardwareSettings(MScannerProperties& settings) = 0;
  virtual void GetCalibrationVersionedGuid(MGuidVersioned& guid) = 0;
  virtual void GetCalibrationGuid(MGuid& guid) = 0;

 protected:
  ~IFOVCalibrationAccess() = default;
};
QUORIN_DEFINE_IID(IFOVCalibrationAccess, 0xE6258723, 0xAB2B, 0x4621, 0xAB, 0x5A, 0xF3, 0x80, 0x2D,
                  0x1F, 0x6D, 0xA3);
