// CCoMSettingsProfileKeskD: the settings profile object the scanner module hands out. Named
// profiles are not supported: it keeps a sensor device object reference and answers each
// profile operation with E_NOTIMPL (LoadCurrentProfile with E_FAIL while it has no sensor).
// Sets no error information.
#pragma once

#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/keskdscanner.h"

extern const platform::ClassRegistration kSettingsProfileKeskDRegistration;

class CCoMSettingsProfileKeskD : public CComObjectRootEx<CComMultiThreadModel>,
                                 public CComCoClass<CCoMSettingsProfileKeskD, &CLSID_CoMSettingsProfileKeskD>,
                                 public IDispatchImpl<CCoMSettingsProfileKeskD, DICoMSettingsProfile> {
 public:
  BEGIN_COM_MAP(CCoMSettingsProfileKeskD)
    COM_INTERFACE_ENTRY(DICoMSettingsProfile)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMSettingsProfile)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kSettingsProfileKeskDRegistration)
  BEGIN_DISPATCH_MAP(CCoMSettingsProfileKeskD, DICoMSettingsProfile)
    DISP_PROPPUT(1, u"KeskDServer", put_KeskDServer)
    DISP_PROPGET(1, u"KeskDServer", get_KeskDServer)
    DISP_METHOD(2, u"LoadCurrentProfile", LoadCurrentProfile)
    DISP_METHOD(3, u"SaveCurrentProfile", SaveCurrentProfile)
    DISP_METHOD(4, u"HasProfile", HasProfile)
    DISP_METHOD(5, u"SetFileName", SetFileName)
    DISP_METHOD(6, u"CopyProfile", CopyProfile)
    DISP_METHOD(7, u"RemoveProfile", RemoveProfile)
  END_DISPATCH_MAP()

  HRESULT put_KeskDServer(IUnknown* sensor) override;
  HRESULT get_KeskDServer(IUnknown** sensor) override;
  HRESULT LoadCurrentProfile(BSTR profileName) override;
  HRESULT SaveCurrentProfile(BSTR) override { return E_NOTIMPL; }
  HRESULT HasProfile(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetFileName(BSTR) override { return E_NOTIMPL; }
  HRESULT CopyProfile(BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT RemoveProfile(BSTR) override { return E_NOTIMPL; }

 private:
  CComPtr<IUnknown> m_sensor;
};
