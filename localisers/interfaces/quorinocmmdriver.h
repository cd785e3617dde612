// Type library of the optical-CMM driver server (QuorinOcmmDriver): the driver class
// CCoMOcmmDriver, created through the registry by its CLSID or ProgIDs, which serves
// ILocaliserDriverControl, ILocaliserDriverData and the events _ILocaliserDriverEvents
// (api/interfaces/localiserdriver.h) and IOcmmCalibration; and its calibration handle, which only
// the driver makes.
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "platform/com/typelib.h"

// The library's identifier, also the server's AppID.
inline constexpr GUID LIBID_QuorinOcmmDriver = {
    0x142A7C40, 0x03B3, 0x4C24, {0xB7, 0x98, 0x17, 0xE5, 0xF2, 0x53, 0x5A, 0x4D}};

struct IOcmmCalibrationHandle;

// The calibration side of the driver object, which its handles forward to. Failures answer
// E_FAIL with error information (the chain) for this interface.
struct IOcmmCalibration : IUnknown {
  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;
  // Blocks the driver (Busy) for the handle.
  virtual HRESULT AcquireHandle(IOcmmCalibrationHandle* handle) = 0;
  // Unblocks the driver when the handle is the one that acquired it.
  virtual HRESULT ReleaseHandle(IOcmmCalibrationHandle* handle) = 0;
  virtual HRESULT IsActive(IOcmmCalibrationHandle* handle, VARIANT_BOOL* active) = 0;

 protected:
  ~IOcmmCalibration() = default;
};
QUORIN_DEFINE_IID(IOcmmCalibration, 0x28DA781C, 0xCF6F, 0x4CFC, 0xAC, 0x10, 0x85, 0xEA, 0x7D,
                  0x25, 0x7B, 0x15);

// The calibration handle's own interface. Failures answer E_FAIL with error information for
// this interface.
struct IOcmmCalibrationHandle : IUnknown {
  virtual HRESULT AcquireHandle() = 0;
  virtual HRESULT ReleaseHandle() = 0;
  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;

 protected:
  ~IOcmmCalibrationHandle() = default;
};
QUORIN_DEFINE_IID(IOcmmCalibrationHandle, 0xA31A28A4, 0xBB29, 0x41D6, 0xB0, 0x9E, 0xA9, 0x15,
                  0xCE, 0x78, 0xD9, 0xB2);

inline constexpr CLSID CLSID_CCoMOcmmDriver = {
    0x2D1ACC82, 0xF402, 0x4B4E, {0x82, 0xF1, 0x04, 0x1A, 0xD3, 0x1A, 0x16, 0xB3}};
// The calibration handle; not creatable.
inline constexpr CLSID CLSID_CCoMOcmmCalibrationHandle = {
    0x42CA5C3C, 0x1D53, 0x42EE, {0xA0, 0xA1, 0xC5, 0xFF, 0x91, 0xA7, 0x64, 0xE8}};

inline constexpr const char16_t* kOcmmDriverProgId = u"Quorin.Localiser.OCMM.Driver.1";
inline constexpr const char16_t* kOcmmDriverIndependentProgId = u"Quorin.Localiser.OCMM.Driver";
