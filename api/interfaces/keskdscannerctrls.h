// The line-scanner configuration controls library (KeskDScannerCtrls): its settings objects, the
// settings factories of the five scanner families it serves, its controls and its registration
// identities.
#pragma once

#include "api/interfaces/quorinctrls.h"

// The connection settings object's own interface (no members).
struct ICoMKeskDConnSettings : IUnknown {
 protected:
  // Protected and non-virtual, so that code holding an interface pointer cannot delete the object:
  // its life ends only through Release. Being non-virtual, it also adds no slot to the vtable,
  // whose layout callers rely on.
  ~ICoMKeskDConnSettings() = default;
};
// With no methods of its own, the interface says something only through this identifier: a
// successful QueryInterface for it is all a caller can learn.
QUORIN_DEFINE_IID(ICoMKeskDConnSettings, 0x12A11478, 0x90D9, 0x4573, 0x84, 0xEF, 0x19, 0xD2, 0x43,
                  0x67, 0x48, 0x80);

// The measurement settings object's own interface: the trigger settings a localiser hands over.
struct ICoMKeskDMeasSettings : ITriggerSource {
 protected:
  ~ICoMKeskDMeasSettings() = default;
};
// The interface adds no methods to ITriggerSource, so its vtable is the same and only the
// identifier tells the two apart. QueryInterface has to answer for each identifier separately.
QUORIN_DEFINE_IID(ICoMKeskDMeasSettings, 0xB3BDBC7A, 0x14FE, 0x4233, 0xAF, 0xCD, 0x07, 0xEC, 0x40,
                  0xCA, 0x88, 0x36);

// In registry text the first three fields are written as hexadecimal numbers and the eight bytes
// follow in order, with a dash after the second: this one reads
// {DE128024-7CB7-4807-BE25-394A628BC2E6}.
inline constexpr GUID kKeskDScannerCtrlsAppId = {
    0xDE128024, 0x7CB7, 0x4807, {0xBE, 0x25, 0x39, 0x4A, 0x62, 0x8B, 0xC2, 0xE6}};
inline constexpr GUID LIBID_KeskDScannerCtrlsLib = {
    0xDC50F930, 0xFE14, 0x4909, {0x96, 0xAD, 0x82, 0x4A, 0x04, 0x26, 0xA1, 0xB7}};

// Clients and saved container documents refer to a class by these values, so a published one must
// stay unchanged and must not be reused for another class.
inline constexpr CLSID CLSID_KeskDScannerMeasSettingsCtrl = {
    0x503AF6E0, 0x77A1, 0x4847, {0x97, 0xF0, 0xCE, 0xB6, 0xF8, 0x88, 0xBA, 0x96}};
inline constexpr CLSID CLSID_KeskDScannerRoiSettingsCtrl = {
    0x9108704B, 0x11B8, 0x4BF5, {0xB2, 0x43, 0xA2, 0x5F, 0xB8, 0x3D, 0xF8, 0xC2}};
inline constexpr CLSID CLSID_KeskDG2ScannerRoiSettingsCtrl = {
    0x535E164E, 0x6729, 0x48C2, {0x85, 0x70, 0xBD, 0x7B, 0x01, 0x47, 0xC2, 0xA5}};
inline constexpr CLSID CLSID_KeskDScannerDiagnosticsCtrl = {
    0x255657B6, 0x4D3A, 0x4BAE, {0x99, 0x04, 0xFE, 0x43, 0x1B, 0x1B, 0x65, 0x9A}};
inline constexpr CLSID CLSID_KeskDScannerMeasSettingsPropPage = {
    0x80481089, 0x9A31, 0x425E, {0x9F, 0x36, 0x95, 0xE6, 0x74, 0x5E, 0x05, 0x0C}};
inline constexpr CLSID CLSID_CoMKeskDMeasSettings = {
    0xB5EFA539, 0xC2A3, 0x4A75, {0xA0, 0xC4, 0xD1, 0x29, 0x41, 0x07, 0x57, 0xCC}};
inline constexpr CLSID CLSID_CoMKeskDConnSettings = {
    0xBF6A5597, 0xB04E, 0x4B8D, {0x9D, 0xC7, 0x75, 0xB0, 0xD9, 0xC8, 0x12, 0x45}};
// Each scanner family has a factory class of its own, so a client selects the family by the class
// it creates.
inline constexpr CLSID CLSID_CoKeskDSettingsFactory = {
    0x23CD5912, 0x7F2B, 0x4E1F, {0xA3, 0x3C, 0xAC, 0x6C, 0xE8, 0x92, 0xF1, 0x3D}};
inline constexpr CLSID CLSID_CoKeskCSettingsFactory = {
    0x7EFBE770, 0x3FD6, 0x4607, {0xB6, 0x46, 0x79, 0xE0, 0x14, 0xDE, 0x7D, 0xCA}};
inline constexpr CLSID CLSID_CoKeskDG2SettingsFactory = {
    0xDAB71958, 0xA6D4, 0x4C92, {0xAB, 0x36, 0xDF, 0x70, 0x33, 0x1E, 0xA5, 0xEA}};
inline constexpr CLSID CLSID_CoKeskCG2SettingsFactory = {
    0x2370564D, 0xA06B, 0x4085, {0xBA, 0x01, 0x38, 0x03, 0x22, 0x00, 0xD9, 0xAB}};
inline constexpr CLSID CLSID_CoVintaDSettingsFactory = {
    0x35D73D8B, 0x151F, 0x4BCD, {0xB8, 0x9A, 0x0B, 0x6B, 0x21, 0xF1, 0x3A, 0xBC}};

// A client that knows only the string gets the class identifier through the registry, so each
// string has to be registered with the CLSID of the same class.
inline constexpr char16_t kKeskDMeasSettingsCtrlProgId[] = u"KESKDSCANNERCTRLS.MeasSettingsCtrl.1";
inline constexpr char16_t kKeskDRoiSettingsCtrlProgId[] = u"KESKDSCANNERCTRLS.RoiSettingsCtrl.1";
// Belongs to CLSID_KeskDG2ScannerRoiSettingsCtrl. Here "G2" follows "RoiSettings", unlike in the
// constant's name, so the string cannot be derived from the name.
inline constexpr char16_t kKeskDG2RoiSettingsCtrlProgId[] = u"KESKDSCANNERCTRLS.RoiSettingsG2Ctrl.1";
inline constexpr char16_t kKeskDDiagnosticsCtrlProgId[] = u"KESKDSCANNERCTRLS.DiagnosticsCtrl.1";
inline constexpr char16_t kKeskDMeasSettingsPropPageProgId[] =
    u"KESKDSCANNERCTRL.MeasSettingsPropPage.1";
inline constexpr char16_t kCoMKeskDMeasSettingsProgId[] = u"KeskDScannerCtrls.CoMKeskDMeasSettings.1";
inline constexpr char16_t kCoMKeskDConnSettingsProgId[] = u"KeskDScannerCtrls.CoMKeskDConnSettings.1";
inline constexpr char16_t kCoKeskDSettingsFactoryProgId[] =
    u"KeskDScannerCtrls.CoKeskDSettingsFactory.1";
inline constexpr char16_t kCoKeskCSettingsFactoryProgId[] =
    u"KeskDScannerCtrls.CoKeskCSettingsFactory.1";
inline constexpr char16_t kCoKeskDG2SettingsFactoryProgId[] =
    u"KeskDScannerCtrls.CoKeskDG2SettingsFactory.1";
inline constexpr char16_t kCoKeskCG2SettingsFactoryProgId[] =
    u"KeskDScannerCtrls.CoKeskCG2SettingsFactory.1";
inline constexpr char16_t kCoVintaDSettingsFactoryProgId[] =
    u"KeskDScannerCtrls.CoVintaDSettingsFactory.1";
