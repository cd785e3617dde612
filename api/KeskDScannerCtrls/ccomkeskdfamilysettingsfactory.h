// The settings factories of the five scanner families served through this library: one class
// per family, all alike but for their identity, each making the line scanners' connection and
// measurement settings objects.
#pragma once

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "api/KeskDScannerCtrls/keskdregistration.h"
#include "api/interfaces/keskdscannerctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"

// A new settings object of class T, handed out as its IXmlBstrSerializable.
template <class T>
HRESULT CreateKeskDSettingsObject(IXmlBstrSerializable** settings) {
  CComObject<T>* object = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->AddRef();
  hr = object->QueryInterface(IID_IXmlBstrSerializable, reinterpret_cast<void**>(settings));
  object->Release();
  return hr;
}

// Family: a class with the factory's class identity kClsid and its registration kRegistration.
template <class Family>
class CCoMKeskDFamilySettingsFactory
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCoMKeskDFamilySettingsFactory<Family>, Family::kClsid>,
      public IProfileSettingsFactory {
 public:
  BEGIN_COM_MAP(CCoMKeskDFamilySettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister) {
    return UpdateAtlClassRegistry(Family::kRegistration, bRegister);
  }

  // The scanner connection and measurement settings only; E_INVALIDARG, the out pointer
  // untouched, for any other type.
  HRESULT CreateSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** settings) override {
    if (!settings) return E_POINTER;
    switch (type) {
      case ScannerConnectionSettings:
        return CreateKeskDSettingsObject<CCoMKeskDConnSettings>(settings);
      case ScannerMeasurementSettings:
        return CreateKeskDSettingsObject<CCoMKeskDMeasSettings>(settings);
      default:
        return E_INVALIDARG;
    }
  }
};

#define KESKD_SETTINGS_FAMILY(Name)                                                   \
  struct Name##Family {                                                               \
    static constexpr const CLSID* kClsid = &CLSID_Co##Name##SettingsFactory;          \
    static const platform::ClassRegistration kRegistration;                           \
  };                                                                                  \
  using CCoM##Name##SettingsFactory = CCoMKeskDFamilySettingsFactory<Name##Family>

KESKD_SETTINGS_FAMILY(KeskD);
KESKD_SETTINGS_FAMILY(KeskC);
KESKD_SETTINGS_FAMILY(KeskDG2);
KESKD_SETTINGS_FAMILY(KeskCG2);
KESKD_SETTINGS_FAMILY(VintaD);

#undef KESKD_SETTINGS_FAMILY
