// CCoMGuiFactory: the API's GUI factory. Shows the hardware configuration dialog for a profile
// once the API has initialised the controls, never two at once.
#pragma once

#include "api/interfaces/quorinctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/registrar.h"

extern const platform::ClassRegistration kGuiFactoryRegistration;

class CCoMGuiFactory : public CComObjectRootEx<CComSingleThreadModel>,
                       public CComCoClass<CCoMGuiFactory, &CLSID_guiFactory>,
                       public IGuiFactory {
 public:
  BEGIN_COM_MAP(CCoMGuiFactory)
    COM_INTERFACE_ENTRY(IGuiFactory)
  END_COM_MAP()

  DECLARE_REGISTRY_CLASS(kGuiFactoryRegistration)

  // Runs the hardware configuration dialog for the profile modally. E_POINTER without a
  // profile; E_FAIL while the API is not initialised, while a dialog is showing, or when the
  // dialog could not be shown; S_OK once it has closed, however it was closed.
  HRESULT ShowProfileConfigurationDialog(IProfile* profile, ULONG ownerHwnd,
                                         ProfileConfigurationFolder initialFolder) override;
};
