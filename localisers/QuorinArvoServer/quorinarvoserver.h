// Type library of the Arvo driver server (QuorinArvoServer): the driver class CCoMArvoDriver,
// created through the registry by its CLSID or ProgIDs, which serves ILocaliserDriverControl,
// ILocaliserDriverData and the events _ILocaliserDriverEvents (api/interfaces/localiserdriver.h);
// and the probe manager that its calibration handle serves.
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "localisers/interfaces/arvoprobemanager.h"
#include "platform/com/typelib.h"

// The library.
inline constexpr GUID LIBID_QuorinArvoServer = {
    0x43B366A4, 0x6424, 0x4651, {0x88, 0x22, 0xD8, 0xE1, 0x4B, 0x8A, 0xBB, 0xB3}};

// The driver's default interface; it has no methods of its own.
struct IArvoControl : IUnknown {
 protected:
  ~IArvoControl() = default;
};
QUORIN_DEFINE_IID(IArvoControl, 0x5391C984, 0x87DF, 0x42D7, 0x90, 0x74, 0xCB, 0x7B, 0x7B, 0x91, 0x16,
                  0xB5);

// The driver's default source: a dispatch interface without methods, never fired.
struct _IArvoControlEvents : IDispatch {
 protected:
  ~_IArvoControlEvents() = default;
};
QUORIN_DEFINE_IID(_IArvoControlEvents, 0x7EA95E4C, 0xAE36, 0x40C9, 0x9D, 0x76, 0x31, 0x50, 0x81, 0x9E,
                  0x55, 0x99);
inline constexpr const IID& DIID__IArvoControlEvents = IID__IArvoControlEvents;

inline constexpr CLSID CLSID_CCoMArvoDriver = {
    0x73218772, 0xAF6A, 0x4769, {0x83, 0x5E, 0xB9, 0x6F, 0x73, 0x5D, 0x43, 0x27}};
// The calibration handle (IArvoProbeManager, ILocaliserCalibrationHandle); not creatable.
inline constexpr CLSID CLSID_CCoMArvoCalibControl = {
    0xE689E603, 0x4AD8, 0x442F, {0xA4, 0x63, 0xE6, 0xA4, 0x9C, 0x65, 0x76, 0x94}};

inline constexpr const char16_t* kArvoDriverProgId = u"QuorinArvoServer.ArvoDriver.1";
inline constexpr const char16_t* kArvoDriverIndependentProgId = u"QuorinArvoServer.ArvoDriver";
