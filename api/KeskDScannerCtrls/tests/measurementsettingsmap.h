// A settings object map holding one scanner measurement settings object, and such a map holding
// new KeskD measurement settings made by the library's settings factory.
#pragma once

#include <gtest/gtest.h>

#include "api/interfaces/keskdscannerctrls.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/testing/stubs.h"

// Supplies the settings map a page is given by its host, filled with an object of the library's
// own making. MakeMeasurementSettingsMap finds the factory through its ProgID, which must be
// registered by then, and has it create the settings directly into held. GetSettingsObject later
// hands that object out.
class MeasurementSettingsMap : public CComObjectRootEx<CComSingleThreadModel>, public IProfileSettingsObjectMap {
 public:
  BEGIN_COM_MAP(MeasurementSettingsMap)
    COM_INTERFACE_ENTRY(IProfileSettingsObjectMap)
  END_COM_MAP()
  HRESULT SetSettingsObject(ProfileSettingsType, IXmlBstrSerializable*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** object) override {
    *object = type == ScannerMeasurementSettings ? held.p : nullptr;
    // The caller receives a reference of its own to release. Another type, or a map still empty,
    // gives null and E_FAIL.
    if (*object) (*object)->AddRef();
    return *object ? S_OK : E_FAIL;
  }
  CComPtr<IXmlBstrSerializable> held;
};

inline CComPtr<IProfileSettingsObjectMap> MakeMeasurementSettingsMap() {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"KeskDScannerCtrls.CoKeskDSettingsFactory.1", &clsid), S_OK);
  CComPtr<IProfileSettingsFactory> factory;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                             reinterpret_cast<void**>(&factory.p)),
            S_OK);
  CComObject<MeasurementSettingsMap>* map = nullptr;
  EXPECT_EQ(CComObject<MeasurementSettingsMap>::CreateInstance(&map), S_OK);
  // This takes the new map's first reference; the raw pointer is kept only to reach the held
  // member, which the interface does not offer.
  CComPtr<IProfileSettingsObjectMap> held(map);
  if (factory) EXPECT_EQ(factory->CreateSettingsObject(ScannerMeasurementSettings, &map->held), S_OK);
  return held;
}
