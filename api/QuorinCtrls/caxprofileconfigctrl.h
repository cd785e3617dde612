// CAXProfileConfigCtrl: the profile configuration control, the ActiveX shell around the
// profile configuration panel. Through its dispatch interface a host hands over the API, adds
// configuration pages, selects a folder and asks whether every page is valid; its event tells
// the host when that combined state is reported.
//
// Apartment threaded: every call, event and page runs on the thread of the host's window.
#pragma once

#include "api/QuorinCtrls/cprofileconfigctrl.h"
#include "api/interfaces/quorinctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/ui/olectl/olecontrol.h"

class CAXProfileConfigCtrl : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CAXProfileConfigCtrl, &CLSID_ProfileConfigCtrl>,
                             public COleControl,
                             public IDispatchImpl<CAXProfileConfigCtrl, _DProfileConfigCtrl>,
                             public ISpecifyPropertyPages,
                             public IConnectionPointContainerImpl<CAXProfileConfigCtrl>,
                             public IConnectionPointImpl<CAXProfileConfigCtrl, &IID___DProfileConfigCtrlEvents> {
 public:
  BEGIN_COM_MAP(CAXProfileConfigCtrl)
    COM_INTERFACE_ENTRY(_DProfileConfigCtrl)
    COM_INTERFACE_ENTRY2(IDispatch, _DProfileConfigCtrl)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CAXProfileConfigCtrl, _DProfileConfigCtrl)
    DISP_METHOD(DISPID_ProfileConfigCtrl_AddItem, u"AddItem", AddItem)
    DISP_METHOD(DISPID_ProfileConfigCtrl_GetFullValidationStatus, u"GetFullValidationStatus",
                GetFullValidationStatus)
    DISP_METHOD(DISPID_ProfileConfigCtrl_SetQuorinApi, u"SetQuorinApi", SetQuorinApi)
    DISP_METHOD(DISPID_ProfileConfigCtrl_SelectFolder, u"SelectFolder", SelectFolder)
    DISP_PROPGET(DISPID_CAPTION, u"Caption", get_Caption)
    DISP_PROPPUT(DISPID_CAPTION, u"Caption", put_Caption)
    DISP_PROPGET(DISPID_TEXT, u"Text", get_Text)
    DISP_PROPPUT(DISPID_TEXT, u"Text", put_Text)
  END_DISPATCH_MAP()
  BEGIN_CONNECTION_POINT_MAP(CAXProfileConfigCtrl)
    CONNECTION_POINT_ENTRY(IID___DProfileConfigCtrlEvents)
  END_CONNECTION_POINT_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  CAXProfileConfigCtrl();
  ~CAXProfileConfigCtrl() override;

  // E_INVALIDARG without a settings object map; E_FAIL, after a message box, when the page
  // cannot be created; S_OK also when no folder takes the item type.
  HRESULT AddItem(LONG itemType, LONG captionID, IUnknown* settingsObjectMap, BSTR controlProgId,
                  LONG iconID);
  HRESULT GetFullValidationStatus(VARIANT_BOOL* valid);
  HRESULT SetQuorinApi(IUnknown* api);
  HRESULT SelectFolder(LONG folder);

  // The panel, for the hardware configuration dialog that hosts this control.
  CProfileConfigCtrl& Panel() { return m_panel; }

  HRESULT GetPages(CAUUID* pages) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DWORD MiscStatus() const override { return 0x20191; }

 private:
  LRESULT OnCreate();

  CProfileConfigCtrl m_panel;
};
