// The controls library (QuorinCtrls) as the API and the other control libraries see it: the
// controls initialiser, one object per process, the diagnostics object, the interfaces every
// settings object, settings factory and configuration page implements, the settings object map
// and the profile configuration control. The GUI factory's interface is the API's (quorinapi.h).
#pragma once

#include "api/interfaces/quorinapi.h"

struct IQuorinCtrlsInitialiser : IUnknown {
  // Holds api until the matching Deinitialise; E_FAIL with the reason in errorMessage.
  virtual HRESULT Initialise(IQuorinApi* api, BSTR localeName, BSTR* errorMessage) = 0;
  virtual HRESULT Deinitialise() = 0;
  virtual HRESULT GetQuorinApi(IQuorinApi** api) = 0;

 protected:
  ~IQuorinCtrlsInitialiser() = default;
};
QUORIN_DEFINE_IID(IQuorinCtrlsInitialiser, 0xE915B89A, 0x5A5A, 0x4BE1, 0x92, 0x93, 0xE5, 0x64, 0x7D,
                  0x79, 0xDF, 0xBE);

struct IQuorinCtrlsDiagnostics : IUnknown {
  // Writes the controls' flow log into logFileName; E_FAIL with the reason in errorMessage.
  virtual HRESULT DumpFlowLogs(BSTR logFileName, BSTR* errorMessage) = 0;

 protected:
  ~IQuorinCtrlsDiagnostics() = default;
};
QUORIN_DEFINE_IID(IQuorinCtrlsDiagnostics, 0xE530048D, 0xCFDE, 0x47D4, 0x81, 0xF8, 0x07, 0xC5, 0x0A,
                  0x39, 0xBA, 0x80);

inline constexpr char16_t kQuorinCtrlsInitialiserProgId[] = u"QuorinCtrls.QuorinCtrlsInitialiser.1";
inline constexpr char16_t kQuorinCtrlsGuiFactoryProgId[] = u"QuorinCtrls.GuiFactory.1";
inline constexpr char16_t kQuorinCtrlsDiagnosticsProgId[] = u"QuorinCtrls.QuorinCtrlsDiagnostics.1";

inline constexpr GUID LIBID_QuorinCtrlsLib = {
    0x98D5D880, 0x2D6F, 0x4CD3, {0x92, 0x9C, 0xE8, 0xDC, 0xF7, 0xEE, 0x44, 0x7D}};
inline constexpr GUID kQuorinCtrlsAppId = {
    0x10A38D66, 0xE139, 0x48CA, {0xBE, 0xBE, 0x11, 0x0A, 0xE6, 0xD1, 0x2F, 0xEE}};
inline constexpr CLSID CLSID_guiFactory = {
    0x2F572A14, 0x5090, 0x46B7, {0x96, 0x0A, 0x44, 0xF0, 0xF9, 0x59, 0x45, 0x00}};
inline constexpr CLSID CLSID_QuorinCtrlsInitialiser = {
    0xFDC0771C, 0x1D8D, 0x4071, {0xAD, 0x65, 0x6E, 0x24, 0x6F, 0x44, 0x26, 0xAE}};
inline constexpr CLSID CLSID_QuorinCtrlsDiagnostics = {
    0x119A95C0, 0x2797, 0x40AB, {0xAB, 0x94, 0xC4, 0x30, 0xCD, 0xFC, 0x42, 0x13}};

// A settings object: loads itself from and writes itself as the profile's settings document.
struct IXmlBstrSerializable : IUnknown {
  virtual HRESULT ReadXmlBstr(BSTR xml) = 0;
  virtual HRESULT WriteXmlBstr(BSTR* xml) = 0;

 protected:
  ~IXmlBstrSerializable() = default;
};
QUORIN_DEFINE_IID(IXmlBstrSerializable, 0x9C63D677, 0x4E51, 0x4F72, 0xBE, 0x56, 0xB6, 0xFE, 0xD7,
                  0x52, 0xD9, 0x13);

// A device's settings factory: a new settings object with defaults for a settings type.
struct IProfileSettingsFactory : IUnknown {
  virtual HRESULT CreateSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** settings) = 0;

 protected:
  ~IProfileSettingsFactory() = default;
};
QUORIN_DEFINE_IID(IProfileSettingsFactory, 0x64392AB8, 0xDAC0, 0x3E17, 0x8D, 0x90, 0xE6, 0xDD, 0xD5,
                  0x76, 0xCA, 0x9A);

// The settings objects of one configuration dialog run, by settings type.
struct IProfileSettingsObjectMap : IUnknown {
  virtual HRESULT SetSettingsObject(ProfileSettingsType itemType,
                                    IXmlBstrSerializable* settingsObject) = 0;
  // E_FAIL with a null object when none is stored under the type.
  virtual HRESULT GetSettingsObject(ProfileSettingsType itemType,
                                    IXmlBstrSerializable** settingsObject) = 0;

 protected:
  ~IProfileSettingsObjectMap() = default;
};
QUORIN_DEFINE_IID(IProfileSettingsObjectMap, 0xD74A07C3, 0x4E93, 0x3D22, 0xB7, 0x59, 0x52, 0x85,
                  0x46, 0xBD, 0x5E, 0xA2);

// The dispatch interface through which a localiser's configuration control hands its trigger
// settings to the scanner's measurement settings object:
//   2 SetActiveEdge([in] VARIANT_BOOL risingEdge)
//   3 SetMaximumTriggerFrequency([in] double frequency)
//   4 SetMinimumTriggerFrequency([in] double frequency)
//   5 SetMinimumAssertTime_us([in] ULONG time)
struct ITriggerSource : IDispatch {
  virtual HRESULT SetActiveEdge(VARIANT_BOOL risingEdge) = 0;
  virtual HRESULT SetMaximumTriggerFrequency(double frequency) = 0;
  virtual HRESULT SetMinimumTriggerFrequency(double frequency) = 0;
  virtual HRESULT SetMinimumAssertTime_us(ULONG time) = 0;

 protected:
  ~ITriggerSource() = default;
};
QUORIN_DEFINE_IID(ITriggerSource, 0xE7708E1F, 0x7BBB, 0x4840, 0xA4, 0xF5, 0x93, 0xB3, 0x2F, 0x38,
                  0x48, 0x28);
inline constexpr DISPID DISPID_TriggerSource_SetActiveEdge = 2;
inline constexpr DISPID DISPID_TriggerSource_SetMaximumTriggerFrequency = 3;
inline constexpr DISPID DISPID_TriggerSource_SetMinimumTriggerFrequency = 4;
inline constexpr DISPID DISPID_TriggerSource_SetMinimumAssertTime_us = 5;

// The kinds of configuration page; the low byte is the data value of the folder that receives
// the page (1 Localizer, 2 Scanner, 4 Qualification).
enum ProfileConfigControlItemType : LONG {
  ItemTypeQualification = 260,
  ItemTypeLocaliserDiagnostics = 513,
  ItemTypeScannerDiagnostics = 514,
  ItemTypeLocaliserMeasurementScanning = 1025,
  ItemTypeScannerMeasurement = 1026,
  ItemTypeLocaliserMeasurementTactile = 2049,
  ItemTypeLocaliserReadyScanning = 4097,
  ItemTypeLocaliserReadyTactile = 8193,
};

// The host side of a configuration page, in the order a page is driven.
struct IQuorinConfigCtrl {
  virtual HRESULT SetSettingsObjectMap(IUnknown* settings) = 0;
  virtual HRESULT OnSelected() = 0;
  virtual HRESULT OnDeselected() = 0;
  virtual HRESULT GetValidationStatus(VARIANT_BOOL* valid, BSTR* validationHint) = 0;
  virtual HRESULT SetQuorinApi(IUnknown* api) = 0;
  virtual bool AttachEventSink(IDispatch* sink) = 0;
  virtual bool DetachEventSink(IDispatch* sink) = 0;
  virtual void SetSize(int width, int height) = 0;

 protected:
  ~IQuorinConfigCtrl() = default;
};

// Every ActiveX configuration page's dispatch interface (late bound):
//   1 SetSettingsObjectMap([in] IUnknown* settings)
//   2 OnSelected()
//   3 OnDeselected()
//   4 GetValidationStatus([out] VARIANT_BOOL* valid, [out] BSTR* validationHint)
//   5 SetQuorinApi([in] IUnknown* api)
// and its event interface: 1 NotifyValidationStatus(VARIANT_BOOL valid, BSTR validationHint).
struct DQuorinConfigCtrl : IDispatch {};
QUORIN_DEFINE_IID(DQuorinConfigCtrl, 0xE757E0D4, 0x26D1, 0x48E1, 0xA3, 0xBB, 0xB6, 0x85, 0x21, 0x12,
                  0xE2, 0x42);
struct DQuorinConfigCtrlEvents : IDispatch {};
QUORIN_DEFINE_IID(DQuorinConfigCtrlEvents, 0xB514A871, 0xFDA4, 0x44BC, 0x8C, 0x83, 0xAA, 0x03, 0xEF,
                  0xBE, 0x5E, 0x0F);
inline constexpr DISPID DISPID_QuorinConfigCtrl_SetSettingsObjectMap = 1;
inline constexpr DISPID DISPID_QuorinConfigCtrl_OnSelected = 2;
inline constexpr DISPID DISPID_QuorinConfigCtrl_OnDeselected = 3;
inline constexpr DISPID DISPID_QuorinConfigCtrl_GetValidationStatus = 4;
inline constexpr DISPID DISPID_QuorinConfigCtrl_SetQuorinApi = 5;
inline constexpr DISPID DISPID_QuorinConfigCtrlEvents_NotifyValidationStatus = 1;

// The profile configuration control's dispatch interface (late bound):
//   1 AddItem([in] LONG itemType, [in] LONG captionID, [in] IUnknown* settingsObjectMap,
//             [in] BSTR controlProgId, [in] LONG iconID)
//   2 GetFullValidationStatus([out] VARIANT_BOOL* valid)
//   3 SetQuorinApi([in] IUnknown* api)
//   4 SelectFolder([in] LONG folder)
// and its event interface: 1 NotifyFullValidationStatus(VARIANT_BOOL fullyValid).
struct _DProfileConfigCtrl : IDispatch {};
QUORIN_DEFINE_IID(_DProfileConfigCtrl, 0xD6D22B91, 0x7B3D, 0x4398, 0xAE, 0xBC, 0x19, 0x0C, 0x7E,
                  0x6F, 0x11, 0x80);
struct __DProfileConfigCtrlEvents : IDispatch {};
QUORIN_DEFINE_IID(__DProfileConfigCtrlEvents, 0x175B8976, 0xA71B, 0x47AF, 0x9D, 0x06, 0x4F, 0x1B,
                  0x12, 0x28, 0xA7, 0x50);
inline constexpr DISPID DISPID_ProfileConfigCtrl_AddItem = 1;
inline constexpr DISPID DISPID_ProfileConfigCtrl_GetFullValidationStatus = 2;
inline constexpr DISPID DISPID_ProfileConfigCtrl_SetQuorinApi = 3;
inline constexpr DISPID DISPID_ProfileConfigCtrl_SelectFolder = 4;
inline constexpr DISPID DISPID_ProfileConfigCtrlEvents_NotifyFullValidationStatus = 1;

inline constexpr char16_t kSettingsObjectMapProgId[] = u"QuorinCtrls.SettingsObjectMap.1";
inline constexpr char16_t kNullScannerSettingsFactoryProgId[] =
    u"QuorinCtrls.CoMNullScannerSettingsFac.1";
inline constexpr char16_t kNullScannerConnSettingsProgId[] =
    u"QuorinCtrls.CoMNullScannerConnSetting.1";
inline constexpr char16_t kNullScannerMeasSettingsProgId[] =
    u"QuorinCtrls.CoMNullScannerMeasSetting.1";
inline constexpr char16_t kNullScannerProgId[] = u"ScannerFamilies.CoMNullScanner.1";
inline constexpr char16_t kProfileConfigCtrlProgId[] = u"QuorinAPICtrls.ProfileConfigCtrl.1";

// The components key below HKEY_LOCAL_MACHINE: one key per device ProgID.
inline constexpr char16_t kComponentsKey[] = u"SOFTWARE\\Quorin\\API\\Components\\";

inline constexpr CLSID CLSID_ProfileSettingsObjectMap = {
    0x3A07E3B0, 0xEE9A, 0x46C8, {0xAB, 0x28, 0x1B, 0x8C, 0xCB, 0xE2, 0x10, 0xD2}};
inline constexpr CLSID CLSID_CoMNullScannerSettingsFactory = {
    0x68F464D2, 0xAE22, 0x4E29, {0x91, 0xA9, 0x43, 0xBC, 0x50, 0x94, 0x65, 0xBA}};
inline constexpr CLSID CLSID_CoMNullScannerConnSettings = {
    0xDDC06DF4, 0x37F4, 0x47BE, {0xAC, 0x0C, 0x42, 0x09, 0x0E, 0x92, 0xFD, 0x28}};
inline constexpr CLSID CLSID_CoMNullScannerMeasSettings = {
    0x3C7549CC, 0x91BA, 0x4E84, {0x98, 0x04, 0x37, 0xA4, 0x0B, 0x6A, 0x96, 0xF5}};
inline constexpr CLSID CLSID_ProfileConfigCtrl = {
    0x763F23EC, 0x2BBE, 0x499C, {0xAA, 0xBB, 0x87, 0xD5, 0xA1, 0x21, 0x7E, 0x89}};
inline constexpr CLSID CLSID_ProfileConfigCtrlPropPage = {
    0xE549306A, 0xFFCA, 0x4F5E, {0x82, 0xD8, 0x29, 0x34, 0x3A, 0xCF, 0x6C, 0xFA}};
