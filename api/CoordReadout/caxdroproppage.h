// CAXDROPropPage: the read-out control's property page, "General": an empty page
// that exchanges no properties.
#pragma once

#include "api/interfaces/coordreadout.h"
#include "platform/com/coclass.h"
#include "platform/ui/olectl/propertypage.h"

class CAXDROPropPage : public CComObjectRootEx<CComSingleThreadModel>,
                               public CComCoClass<CAXDROPropPage, &CLSID_CoordReadoutPropPage>,
                               public COlePropertyPage {
 public:
  static constexpr UINT IDD = 200;
  static constexpr UINT kCaptionId = 200;

  BEGIN_COM_MAP(CAXDROPropPage)
    COM_INTERFACE_ENTRY(IPropertyPage)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  CAXDROPropPage();
};
