// CAXStatusStripCtrl: the status bar control. Its window holds the child dialog
// MStatusStripCtrl at its whole client size; Update reads the status of a cycle's pose and the
// joint that carries it, on the caller's thread, and posts them to the dialog, which shows the
// text on its own thread. SetLocale switches the module's texts to a satellite resource
// library; the text on screen changes with the next Update.
//
// Apartment threaded: every call arrives on the thread that created the control.
#pragma once

#include "api/StatusStrip/mstatusstripctrl.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/statusstrip.h"
#include "framework/core/mlocalisation.h"
#include "framework/math/mlightarray.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/ui/olectl/olecontrol.h"

class CAXStatusStripCtrl : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<CAXStatusStripCtrl, &CLSID_StatusStrip>,
                           public COleControl,
                           public IDispatchImpl<CAXStatusStripCtrl, _DStatusStrip>,
                           public ISpecifyPropertyPages,
                           public IConnectionPointContainerImpl<CAXStatusStripCtrl>,
                           public IConnectionPointImpl<CAXStatusStripCtrl, &DIID__DStatusStripEvents> {
 public:
  BEGIN_COM_MAP(CAXStatusStripCtrl)
    COM_INTERFACE_ENTRY(_DStatusStrip)
    COM_INTERFACE_ENTRY2(IDispatch, _DStatusStrip)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CAXStatusStripCtrl, _DStatusStrip)
    DISP_METHOD(DISPID_StatusStrip_Update, u"Update", Update)
    DISP_METHOD(DISPID_StatusStrip_Clear, u"Clear", Clear)
    DISP_METHOD(DISPID_StatusStrip_SetLocale, u"SetLocale", SetLocale)
  END_DISPATCH_MAP()
  BEGIN_CONNECTION_POINT_MAP(CAXStatusStripCtrl)
    CONNECTION_POINT_ENTRY(DIID__DStatusStripEvents)
  END_CONNECTION_POINT_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  CAXStatusStripCtrl();
  ~CAXStatusStripCtrl() override;

  // E_POINTER for no cycle, E_INVALIDARG for one that is neither a scanning nor a tactile
  // cycle; a failure of the cycle's pose or attitude passes through. Nothing is posted then.
  HRESULT Update(IUnknown* cycle);
  HRESULT Clear();
  // E_INVALIDARG for no name; "en-US" when the locale's satellite cannot be loaded; E_FAIL
  // when even that fails.
  HRESULT SetLocale(BSTR localeName);

  HRESULT GetPages(CAUUID* pages) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT OnCreate();
  // The attitude into the buffer, by the size rule: one call at the buffer's size, and after
  // E_INVALIDARG one more at the size the cycle asks for.
  template <class Cycle>
  HRESULT ReadAttitude(Cycle* cycle, ULONG* length);
  HRESULT UpdateFrom(ULONG status, ULONG length);

  MLocalisationHelper m_localisation;
  MStatusStripCtrl m_dialog;
  MLightArray<CycleItem1D> m_attitude;
};
