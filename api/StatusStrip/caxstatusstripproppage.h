// CAXStatusStripPropPage: the status bar control's property page, "General": an empty page
// that exchanges no properties.
#pragma once

#include "api/interfaces/statusstrip.h"
#include "platform/com/coclass.h"
#include "platform/ui/olectl/propertypage.h"

class CAXStatusStripPropPage : public CComObjectRootEx<CComSingleThreadModel>,
                               public CComCoClass<CAXStatusStripPropPage, &CLSID_StatusStripPropPage>,
                               public COlePropertyPage {
 public:
  static constexpr UINT IDD = 200;
  static constexpr UINT kCaptionId = 200;

  BEGIN_COM_MAP(CAXStatusStripPropPage)
    COM_INTERFACE_ENTRY(IPropertyPage)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  CAXStatusStripPropPage();
};
