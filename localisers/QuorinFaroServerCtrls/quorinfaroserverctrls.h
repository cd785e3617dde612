// The identity of the FARO driver's control library: its type library, AppID, controls, settings
// factory and settings objects, and the settings objects' interfaces, among them the arm's
// control-panel settings as automation properties.
#pragma once

#include "framework/controls/mdriversettings.h"

inline constexpr GUID LIBID_QuorinFaroServerCtrlsLib = {
    0xB6EE682C, 0x3E2F, 0x4093, {0xBB, 0xB2, 0xEC, 0xDA, 0x10, 0x31, 0xE2, 0x4F}};
inline constexpr GUID kQuorinFaroServerCtrlsAppId = {
    0x6E33048B, 0xC22E, 0x46CB, {0x97, 0xFA, 0x93, 0xBF, 0xCA, 0x48, 0x4D, 0xD4}};

// The diagnostics control; the configuration control is declared in the type library only.
inline constexpr CLSID CLSID_QuorinFaroServerDiagnosticsCtrl1 = {
    0xBA4EFE5C, 0xE361, 0x45F1, {0xBD, 0x6A, 0xF3, 0xDD, 0x6F, 0xBF, 0x24, 0x8B}};
// The registered components key lists the control under this ProgID and a host can create the
// control by it, so the registry entries and this string have to agree.
inline constexpr char16_t kFaroDiagnosticsCtrlProgId[] =
    u"Quorin.Localiser.FaroDriver.Diagnostics1.1";
inline constexpr CLSID CLSID_QuorinFaroServerConfigCtrl1 = {
    0x0A9B25CA, 0xC009, 0x4204, {0x91, 0x36, 0xD2, 0xE8, 0x20, 0x1E, 0xF8, 0xA5}};

inline constexpr CLSID CLSID_CoMFaroSettingsFactory = {
    0x82E48D90, 0x8511, 0x4412, {0x97, 0xF1, 0xB3, 0x83, 0x91, 0x7B, 0xF4, 0x66}};
// The versioned name, which the components key gives as its SettingsFactory value.
inline constexpr char16_t kFaroSettingsFactoryProgId[] =
    u"Quorin.Localiser.FaroDriver.SettingsFactory.1";
// The name without a version; its CurVer key leads to the versioned one above.
inline constexpr char16_t kFaroSettingsFactoryIndependentProgId[] =
    u"Quorin.Localiser.FaroDriver.SettingsFactory";

inline constexpr CLSID CLSID_CoMFaroConnectionSettings = {
    0x103DC972, 0xF7CE, 0x4661, {0x8A, 0x54, 0x9E, 0xC8, 0xF5, 0xD6, 0x35, 0xF3}};
inline constexpr CLSID CLSID_CoMFaroMeasurementSettings = {
    0x0791458B, 0x49FC, 0x4970, {0xAD, 0xDF, 0xB9, 0x43, 0x1E, 0xAC, 0x41, 0xD3}};

// The control-panel properties: dispatch id, name, automation type and the member of
// MFaroCPSettings that holds the value.
#define QUORIN_FARO_CP_PROPERTIES(X)                                  \
  X(1001, EnableMouseMove, VARIANT_BOOL, EnableMouseMove)             \
  X(1002, MouseSensitivity, LONG, MouseSensitivity)                   \
  X(1003, MouseFlipAxis, LONG, MouseFlipAxis)                         \
  X(1004, MouseBackButtonMode, LONG, MouseBackButtonMode)             \
  X(1005, EnableProbe, VARIANT_BOOL, ProbeEnabled)                    \
  X(1006, AuxProbeEnable, VARIANT_BOOL, AuxProbeEnabled)              \
  X(1007, AuxProbeDebounce, LONG, AuxProbeDebounce)                   \
  X(1008, AuxProbeMinAssertTime, double, AuxProbeMinAssertTime)       \
  X(1009, EnableReferenceDlg, VARIANT_BOOL, EnableReferenceDlg)       \
  X(1010, EnableErrorDlg, VARIANT_BOOL, EnableErrorDlg)               \
  X(1011, MachineMode, LONG, MachineMode)                             \
  X(1012, UnitScale, double, UnitScale)                               \
  X(1013, StressStopEnable, VARIANT_BOOL, StressStopEnable)           \
  X(1014, StressStopMultiplier, double, StressStopMultiplier)         \
  X(1015, MaxEventUpdatesPerSecond, LONG, MaxEventUpdatesPerSecond)

// Makes a getter and a setter from a row; the id and the member are not used here. Row 1005 gives
// get_EnableProbe and put_EnableProbe, although the value is held in ProbeEnabled.
#define QUORIN_FARO_CP_DECLARE(id, name, type, member) \
  virtual HRESULT get_##name(type* value) = 0;         \
  virtual HRESULT put_##name(type value) = 0;

// The rows fix the order of the virtual methods: 15 properties give 30 methods after those of
// IDispatch. Moving, inserting or removing a row shifts the methods behind it, and a client built
// against the old order would then call the wrong one under the same IID.
struct IMFaroCPSettings : IDispatch {
  QUORIN_FARO_CP_PROPERTIES(QUORIN_FARO_CP_DECLARE)

 protected:
  // Protected, so that nobody can delete the object through an interface pointer; clients end
  // their use with Release. It is not virtual, as a virtual destructor would add entries to the
  // method table.
  ~IMFaroCPSettings() = default;
};
QUORIN_DEFINE_IID(IMFaroCPSettings, 0xB7047C18, 0x04D5, 0x4D48, 0x81, 0x2C, 0xD9, 0x81, 0x9B, 0x4E,
                  0x4B, 0x07);

#undef QUORIN_FARO_CP_DECLARE

// Adds no methods: the table is that of IMFaroCPSettings, and only the IID tells the two apart in
// QueryInterface.
struct IMFaroConnectionSettings : IMFaroCPSettings {
 protected:
  ~IMFaroConnectionSettings() = default;
};
QUORIN_DEFINE_IID(IMFaroConnectionSettings, 0xF9101987, 0x2625, 0x4C97, 0xB5, 0x02, 0x8C, 0x95,
                  0xA4, 0x03, 0xD2, 0x84);

// Likewise a distinct IID on an unchanged base, here ITriggerReceiver.
struct IFaroMeasurementSettings : ITriggerReceiver {
 protected:
  ~IFaroMeasurementSettings() = default;
};
QUORIN_DEFINE_IID(IFaroMeasurementSettings, 0x9B90D077, 0x7E5F, 0x4EF9, 0xB3, 0x60, 0xAC, 0xDE,
                  0x7D, 0x79, 0x83, 0x70);
