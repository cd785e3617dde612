// The identity of the optical-CMM driver's control library: its type library, AppID, control,
// settings factory and settings objects, and the settings objects' default interfaces.
#pragma once

#include "framework/controls/mdriversettings.h"

inline constexpr GUID LIBID_QuorinOcmmDriverCtrlsLib = {
    0x12400C72, 0xB11D, 0x4425, {0x92, 0x46, 0x92, 0x8B, 0x5F, 0x54, 0x5D, 0x07}};
inline constexpr GUID kQuorinOcmmDriverCtrlsAppId = {
    0x17830AB9, 0x7135, 0x4334, {0x95, 0x03, 0xCC, 0x4F, 0x33, 0xC4, 0x08, 0x7E}};

inline constexpr CLSID CLSID_OcmmDriverDiagnosticsCtrl = {
    0x1D59B55D, 0xE857, 0x4A33, {0xBB, 0xBE, 0x38, 0x2E, 0x89, 0xCF, 0xC7, 0xE5}};
inline constexpr char16_t kOcmmDiagnosticsCtrlProgId[] =
    u"Quorin.Localiser.Ocmm.Ctrls.Diagnostics.1";

// The driver's class as the components key names it (registry names ignore case).
inline constexpr char16_t kOcmmComponentsDriverProgId[] = u"Quorin.Localiser.Ocmm.Driver.1";

inline constexpr CLSID CLSID_CoMOcmmSettingsFactory = {
    0xC84B1CDE, 0x8383, 0x441F, {0x8B, 0xCD, 0xB0, 0x6E, 0x95, 0xC3, 0x8C, 0xE2}};
inline constexpr char16_t kOcmmSettingsFactoryProgId[] = u"Quorin.Localiser.Ocmm.SettingsFactory.1";
inline constexpr char16_t kOcmmSettingsFactoryIndependentProgId[] =
    u"Quorin.Localiser.Ocmm.SettingsFactory";

inline constexpr CLSID CLSID_CoMOcmmConnectionSettings = {
    0xC0BFD4F5, 0x5CA8, 0x434E, {0xB5, 0xD7, 0x99, 0xDA, 0xA4, 0x4F, 0xFA, 0xB5}};
inline constexpr CLSID CLSID_CoMOcmmMeasurementSettings = {
    0x177D5D70, 0x3E7C, 0x4063, {0xA9, 0x2C, 0x7A, 0xBB, 0x09, 0x6E, 0xE8, 0x89}};

struct IOcmmConnectionSettings : IDispatch {
 protected:
  ~IOcmmConnectionSettings() = default;
};
QUORIN_DEFINE_IID(IOcmmConnectionSettings, 0xBB9AE5AB, 0xC354, 0x4C81, 0x81, 0xA5, 0x8D, 0xC6,
                  0x81, 0x94, 0xDA, 0xF0);

struct IOcmmMeasurementSettings : ITriggerReceiver {
 protected:
  ~IOcmmMeasurementSettings() = default;
};
QUORIN_DEFINE_IID(IOcmmMeasurementSettings, 0x637FE3CC, 0x5912, 0x4821, 0x8E, 0xEB, 0xB9, 0x6F,
                  0x28, 0xD0, 0xDA, 0x0C);
