// The identity of the Romer-Cimcore driver's control library: its type library, AppID, control,
// settings factory and settings objects, and the settings objects' default interfaces.
#pragma once

#include "framework/controls/mdriversettings.h"

// Registered and unregistered as version 1.0; both calls must name the same ID and version, or the
// entry stays behind.
inline constexpr GUID LIBID_QuorinCimcoreDriverCtrlsLib = {
    0xAF58C78A, 0x19AF, 0x4753, {0xAC, 0x4A, 0x06, 0xCB, 0xD5, 0x37, 0x86, 0x74}};
inline constexpr GUID kQuorinCimcoreDriverCtrlsAppId = {
    0x67648E65, 0x1395, 0x419F, {0x8B, 0xC1, 0xAE, 0xF8, 0x76, 0x2D, 0xAE, 0xC5}};

inline constexpr CLSID CLSID_QuorinCimcoreDriverDiagnosticsCtrl = {
    0x03F07B23, 0xE4B3, 0x4515, {0xAF, 0x25, 0xC8, 0xDE, 0xCE, 0x6A, 0x69, 0x57}};
// Written into the driver's components key, and the name by which a host creates the control, so a
// change here breaks hosts that use the old text.
inline constexpr char16_t kCimcoreDiagnosticsCtrlProgId[] =
    u"Quorin.Localiser.Cimcore.Ctrls.Diagnostics.1";

inline constexpr CLSID CLSID_CoMCimcoreSettingsFactory = {
    0x2B8420C6, 0xBBFF, 0x4ACF, {0xB7, 0x49, 0x58, 0x9E, 0x7E, 0xEF, 0xAB, 0x5D}};
// The versioned name is the one the components key stores for the driver.
inline constexpr char16_t kCimcoreSettingsFactoryProgId[] =
    u"Quorin.Localiser.Cimcore.SettingsFactory.1";
inline constexpr char16_t kCimcoreSettingsFactoryIndependentProgId[] =
    u"Quorin.Localiser.Cimcore.SettingsFactory";

inline constexpr CLSID CLSID_CoMCimcoreConnectionSettings = {
    0x00BE3F07, 0x5B14, 0x425B, {0x81, 0x16, 0x09, 0xB8, 0x5B, 0x74, 0xDF, 0xCA}};
inline constexpr CLSID CLSID_CoMCimcoreMeasurementSettings = {
    0xF50E4B26, 0x8153, 0x4FE9, {0xB4, 0x00, 0x10, 0xD6, 0xD7, 0xE5, 0x3C, 0x99}};

// Adds no methods to IDispatch; its IID alone tells the connection settings apart. The protected
// destructor stops a delete through the interface pointer, so lifetime stays with Release.
struct ICimcoreConnectionSettings : IDispatch {
 protected:
  ~ICimcoreConnectionSettings() = default;
};
QUORIN_DEFINE_IID(ICimcoreConnectionSettings, 0x4FC63934, 0x978C, 0x4956, 0x89, 0x4D, 0xFD, 0x5B,
                  0xA3, 0x7C, 0x3E, 0x84);

// Deriving from ITriggerReceiver lets the measurement settings take an expected trigger frequency,
// which the connection settings do not offer.
struct ICimcoreMeasurementSettings : ITriggerReceiver {
 protected:
  ~ICimcoreMeasurementSettings() = default;
};
QUORIN_DEFINE_IID(ICimcoreMeasurementSettings, 0x6EEA3D4F, 0xA226, 0x468F, 0xAA, 0xEE, 0xDD, 0x0C,
                  0xF9, 0xC3, 0xEC, 0x57);
