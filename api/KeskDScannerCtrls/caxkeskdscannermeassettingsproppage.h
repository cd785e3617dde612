// CAXKeskDScannerMeasSettingsPropPage: the measurement control's property page, "General": an
// empty page that exchanges no properties.
#pragma once

#include "api/interfaces/keskdscannerctrls.h"
#include "platform/com/coclass.h"
#include "platform/ui/olectl/propertypage.h"

// The COM map lists IPropertyPage alone, so a query for another interface, IUnknown aside, fails.
class CAXKeskDScannerMeasSettingsPropPage
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CAXKeskDScannerMeasSettingsPropPage, &CLSID_KeskDScannerMeasSettingsPropPage>,
      public COlePropertyPage {
 public:
  // A dialog template and a caption string are different kinds of resource, so both ids can be 200
  // without a clash.
  static constexpr UINT IDD = 200;
  static constexpr UINT kCaptionId = 200;

  BEGIN_COM_MAP(CAXKeskDScannerMeasSettingsPropPage)
    COM_INTERFACE_ENTRY(IPropertyPage)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  CAXKeskDScannerMeasSettingsPropPage();
};
