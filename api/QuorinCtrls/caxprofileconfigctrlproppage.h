// CAXProfileConfigCtrlPropPage: the profile configuration control's property page, "General":
// an empty page that exchanges no properties.
#pragma once

#include "api/interfaces/quorinctrls.h"
#include "platform/com/coclass.h"
#include "platform/ui/olectl/propertypage.h"

class CAXProfileConfigCtrlPropPage
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CAXProfileConfigCtrlPropPage, &CLSID_ProfileConfigCtrlPropPage>,
      public COlePropertyPage {
 public:
  static constexpr UINT IDD = 200;
  static constexpr UINT kCaptionId = 200;

  BEGIN_COM_MAP(CAXProfileConfigCtrlPropPage)
    COM_INTERFACE_ENTRY(IPropertyPage)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  CAXProfileConfigCtrlPropPage();
};
