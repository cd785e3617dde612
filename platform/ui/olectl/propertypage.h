// COlePropertyPage: a property page made of a dialog template of a module, with its caption
// from the module's string table. It exchanges no properties: it is never dirty and applies
// nothing. The page's window exists, shown, from Activate to Deactivate (or the page's end).
//
//   class CMyPropPage : public CComObjectRootEx<CComSingleThreadModel>,
//                       public CComCoClass<CMyPropPage, &CLSID_MyPropPage>,
//                       public COlePropertyPage {
//    public:
//     CMyPropPage() : COlePropertyPage(module, 200, 200) {}
//     BEGIN_COM_MAP(CMyPropPage)
//       COM_INTERFACE_ENTRY(IPropertyPage)
//     END_COM_MAP()
//   };
#pragma once

#include "platform/ui/olectl/olectl.h"

class COlePropertyPage : public IPropertyPage {
 public:
  COlePropertyPage(HINSTANCE module, UINT dialogId, UINT captionId)
      : module_(module), dialogId_(dialogId), captionId_(captionId) {}
  virtual ~COlePropertyPage();
  COlePropertyPage(const COlePropertyPage&) = delete;
  COlePropertyPage& operator=(const COlePropertyPage&) = delete;

  // The caption and the template's size in pixels.
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }

  HWND GetSafeHwnd() const { return hwnd_; }

 private:
  HINSTANCE module_;
  UINT dialogId_;
  UINT captionId_;
  HWND hwnd_ = nullptr;
};
