// The identity of the Arvo driver's control library: its type library, AppID, the two
// configuration controls, the settings factory and settings objects, and the settings objects'
// default interfaces.
#pragma once

#include "framework/controls/mdriversettings.h"

inline constexpr GUID LIBID_QuorinArvoServerCtrlsLib = {
    0x6E742495, 0x35FC, 0x4318, {0x9A, 0xA5, 0xBD, 0x6C, 0xB5, 0x85, 0x33, 0x30}};
// The controls test reads this value back as the key AppID\{BD53ADE2-111F-4074-9932-B31955751049},
// spelled out as text, so a change here has to be made there as well.
inline constexpr GUID kQuorinArvoServerCtrlsAppId = {
    0xBD53ADE2, 0x111F, 0x4074, {0x99, 0x32, 0xB3, 0x19, 0x55, 0x75, 0x10, 0x49}};

// The driver's class, whose components key entry the library writes.
inline constexpr char16_t kArvoDriverComponentProgId[] = u"QuorinArvoServer.ArvoDriver.1";

// The object map ties this CLSID to CAXQuorinArvoServerCtrl1, and the diagnostics ProgID below
// must resolve to it.
inline constexpr CLSID CLSID_QuorinArvoServerConfigCtrl1 = {
    0xFB8092D2, 0x27CF, 0x407F, {0xA6, 0x69, 0xB7, 0xA0, 0xF7, 0xA8, 0x9C, 0xA5}};
inline constexpr char16_t kArvoDiagnosticsCtrlProgId[] = u"QuorinArvoServerCtrls.Diagnostics.1";

// The second control's CLSID; the probe-settings ProgID below must resolve to it.
inline constexpr CLSID CLSID_QuorinArvoServerConfigCtrl2 = {
    0x42926D68, 0xDE51, 0x4CD9, {0xB2, 0x22, 0x76, 0xE4, 0x49, 0x33, 0xEA, 0x61}};
inline constexpr char16_t kArvoProbeSettingsCtrlProgId[] = u"QuorinArvoServerCtrls.ProbeSettings.1";

inline constexpr CLSID CLSID_CCoMArvoSettingsFactory = {
    0x111F2E28, 0x8E48, 0x4269, {0xAA, 0x28, 0x2D, 0xEC, 0x98, 0x2A, 0x15, 0xAB}};
inline constexpr char16_t kArvoSettingsFactoryProgId[] = u"QuorinArvoServerCtrls.SettingsFactory.1";
// The version-independent name: its CurVer key holds the versioned ProgID above, so both have to
// change together when the version does.
inline constexpr char16_t kArvoSettingsFactoryIndependentProgId[] =
    u"QuorinArvoServerCtrls.SettingsFactory";

inline constexpr CLSID CLSID_CCoMArvoConnectionSettings = {
    0xCF59F517, 0x2E61, 0x494B, {0x92, 0xEE, 0x6B, 0x3A, 0x4A, 0xDA, 0xA2, 0xB9}};
inline constexpr CLSID CLSID_CCoMArvoMeasurementSettings = {
    0x6931FAF6, 0x22E8, 0x4F5B, {0x8A, 0xCC, 0x52, 0xCD, 0xFD, 0x14, 0x91, 0x5B}};

struct IArvoConnectionSettings : IDispatch {
 protected:
  // Protected and not virtual, so a delete through the interface pointer does not compile; clients
  // end an object's life with Release.
  ~IArvoConnectionSettings() = default;
};
QUORIN_DEFINE_IID(IArvoConnectionSettings, 0xB0856DE4, 0xA2EA, 0x49A8, 0x96, 0x43, 0x76, 0x47,
                  0xFD, 0xC9, 0x48, 0xA1);

// Deriving from ITriggerReceiver puts SetExpectedFrequency on the default interface, so one
// implementation answers vtable callers, queries for ITriggerReceiver and calls by dispid.
struct IArvoMeasurementSettings : ITriggerReceiver {
 protected:
  ~IArvoMeasurementSettings() = default;
};
QUORIN_DEFINE_IID(IArvoMeasurementSettings, 0x945D5CD1, 0x5B68, 0x48F8, 0xB0, 0x7B, 0x4D, 0x32,
                  0x1C, 0x68, 0x63, 0x95);
