// CCoMSettingsObjectMap: the settings objects of one configuration dialog run, by settings
// type, handed to every configuration page.
#pragma once

#include <map>

#include "api/interfaces/quorinctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/registrar.h"

extern const platform::ClassRegistration kSettingsObjectMapRegistration;

// CComSingleThreadModel counts references without interlocking and the map has no lock, which fits
// the "Single" threading model it is registered with: calls must stay on one thread.
class CCoMSettingsObjectMap : public CComObjectRootEx<CComSingleThreadModel>,
                              public CComCoClass<CCoMSettingsObjectMap, &CLSID_ProfileSettingsObjectMap>,
                              public IProfileSettingsObjectMap {
 public:
  BEGIN_COM_MAP(CCoMSettingsObjectMap)
    COM_INTERFACE_ENTRY(IProfileSettingsObjectMap)
  END_COM_MAP()

  DECLARE_REGISTRY_CLASS(kSettingsObjectMapRegistration)

  HRESULT SetSettingsObject(ProfileSettingsType itemType,
                            IXmlBstrSerializable* settingsObject) override;
  // On success the caller owns one reference to the returned object.
  HRESULT GetSettingsObject(ProfileSettingsType itemType,
                            IXmlBstrSerializable** settingsObject) override;

 private:
  // Each entry holds a reference, so a settings object lives at least as long as its entry here.
  std::map<LONG, CComPtr<IXmlBstrSerializable>> m_objects;
};
