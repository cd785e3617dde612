// The registration of the scanner service's classes: ProgID, version-independent ProgID,
// "<coclass> Class", LocalServer32, the service's AppID and type library. Constants, so that
// object maps filled at load time can use them.
#pragma once

#include "platform/com/registrar.h"
#include "scanserver/QuorinScannerServiceNimba35/control/ccomscannercontrol.h"
#include "scanserver/interfaces/scannerservice.h"

// The same GUID as the string kServiceAppId in the host's header. The two forms must be changed
// together, or the classes would point to an AppID other than the one the service module is given.
inline constexpr GUID kServiceAppIdGuid = {
    0xB23AADA7, 0xEAB2, 0x3A41, {0xB9, 0xE3, 0xE9, 0x22, 0xFD, 0x6C, 0xC7, 0xD0}};
// The same GUID as the type library string in the service module's names, and it must stay equal
// to it.
inline constexpr GUID kServiceTypeLibGuid = {
    0xBC197047, 0x9293, 0x3C10, {0xB5, 0x7B, 0x55, 0xDA, 0xA8, 0xB3, 0xBF, 0x54}};

// Builds one registration at compile time. It keeps the address of clsid and the string pointers
// without copying, so the arguments must have static storage, as the CLSID constants and literals
// below do.
constexpr platform::ClassRegistration ServiceClass(const CLSID& clsid, const char16_t* progId,
                                                   const char16_t* independentProgId,
                                                   const char16_t* description) {
  // The braces fill ClassRegistration by position, so this order must follow the order of its
  // members. The AppID and the type library are the same for every class built here.
  return {&clsid,
          progId,
          independentProgId,
          description,
          nullptr,
          &kServiceAppIdGuid,
          &kServiceTypeLibGuid,
          true};
}

// The first ProgID carries the version and the second is the same name without it:
// "Quorin.ScannerService.ScannerControl.3" and "Quorin.ScannerService.ScannerControl". The classes
// below keep this pairing, so a new version number has to be changed in each versioned ProgID,
// while clients that use the shorter name need no change.
inline constexpr platform::ClassRegistration kScannerControlClass =
    ServiceClass(CLSID_CoMScannerControl, u"Quorin.ScannerService.ScannerControl.3",
                 u"Quorin.ScannerService.ScannerControl", u"CoMScannerControl Class");
inline constexpr platform::ClassRegistration kCaptureRunClass =
    ServiceClass(CLSID_CoMCaptureRun, u"Quorin.ScannerService.CaptureRun.3",
                 u"Quorin.ScannerService.CaptureRun", u"CoMCaptureRun Class");
inline constexpr platform::ClassRegistration kCapturedDataClass =
    ServiceClass(CLSID_CoMCapturedData, u"Quorin.ScannerService.CapturedData.3",
                 u"Quorin.ScannerService.CapturedData", u"CoMCapturedData Class");
inline constexpr platform::ClassRegistration kCapturedImageDataClass =
    ServiceClass(CLSID_CoMCapturedImageData, u"Quorin.ScannerService.CapturedImageData.3",
                 u"Quorin.ScannerService.CapturedImageData", u"CoMCapturedImageData Class");
inline constexpr platform::ClassRegistration kCaptureStoreClass =
    ServiceClass(CLSID_CoMCaptureStore, u"Quorin.ScannerService.CaptureStore.3",
                 u"Quorin.ScannerService.CaptureStore", u"CoMCaptureStore Class");
inline constexpr platform::ClassRegistration kCaptureCookieClass =
    ServiceClass(CLSID_CoMCaptureCookie, u"Quorin.ScannerService.CaptureCookie.3",
                 u"Quorin.ScannerService.CaptureCookie", u"CoMCaptureCookie Class");
inline constexpr platform::ClassRegistration kCaptureImageStoreClass =
    ServiceClass(CLSID_CoMCaptureImageStore, u"Quorin.ScannerService.CaptureImageStore.3",
                 u"Quorin.ScannerService.CaptureImageStore", u"CoMCaptureImageStore Class");
inline constexpr platform::ClassRegistration kCaptureImageRunClass =
    ServiceClass(CLSID_CoMCaptureImageRun, u"Quorin.ScannerService.CaptureImageRun.3",
                 u"Quorin.ScannerService.CaptureImageRun", u"CoMCaptureImageRun Class");
// Both ProgIDs have an extra C before CaptureImageCookie, which the ProgIDs of the other classes
// lack. A client that looks up this class by ProgID must use exactly this spelling.
inline constexpr platform::ClassRegistration kCaptureImageCookieClass =
    ServiceClass(CLSID_CCoMCaptureImageCookie, u"Quorin.ScannerService.CCaptureImageCookie.3",
                 u"Quorin.ScannerService.CCaptureImageCookie", u"CCoMCaptureImageCookie Class");
inline constexpr platform::ClassRegistration kAutoAdjusterIntensityClass =
    ServiceClass(CLSID_CoMAutoAdjusterIntensity, u"Quorin.ScannerService.AutoAdjusterIntensity.3",
                 u"Quorin.ScannerService.AutoAdjusterIntensity", u"CoMAutoAdjusterIntensity Class");
inline constexpr platform::ClassRegistration kAutoAdjusterIntensityLinearClass = ServiceClass(
    CLSID_CoMAutoAdjusterIntensityLinear, u"Quorin.ScannerService.AutoAdjusterIntensityLinear.3",
    u"Quorin.ScannerService.AutoAdjusterIntensityLinear", u"CoMAutoAdjusterIntensityLinear Class");
inline constexpr platform::ClassRegistration kAutoAdjusterRSWClass =
    ServiceClass(CLSID_CoMAutoAdjusterRSW, u"Quorin.ScannerService.AutoAdjusterRSW.3",
                 u"Quorin.ScannerService.AutoAdjusterRSW", u"CoMAutoAdjusterRSW Class");
