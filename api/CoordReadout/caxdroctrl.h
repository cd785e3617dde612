// CAXDROCtrl: the digital read-out control. Its window holds the child dialog CDROCtrl at its
// whole client size. Update takes the chosen pose of a cycle (the tool pose, the probe tip's for
// a tactile cycle, or the mount pose), maps its position through the transformation and hands
// X, Y and Z with the decimals and the pose's status word to the dialog, which shows them on
// its own thread. Mouse input passes through the control's window and its dialog.
//
// Apartment threaded: properties and the transformation change on the control's thread.
#pragma once

#include "api/CoordReadout/cdroctrl.h"
#include "api/CoordReadout/drotransformation.h"
#include "api/interfaces/coordreadout.h"
#include "api/interfaces/quorinapicycles.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/ui/olectl/olecontrol.h"

class CAXDROCtrl : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CAXDROCtrl, &CLSID_CoordReadout>,
                   public COleControl,
                   public IDispatchImpl<CAXDROCtrl, _DCoordReadout>,
                   public ISpecifyPropertyPages,
                   public IConnectionPointContainerImpl<CAXDROCtrl>,
                   public IConnectionPointImpl<CAXDROCtrl, &DIID__DCoordReadoutEvents> {
 public:
  BEGIN_COM_MAP(CAXDROCtrl)
    COM_INTERFACE_ENTRY(_DCoordReadout)
    COM_INTERFACE_ENTRY2(IDispatch, _DCoordReadout)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CAXDROCtrl, _DCoordReadout)
    DISP_PROPGET(DISPID_CoordReadout_DisplayStatusSeverity, u"DisplayStatusSeverity", get_DisplayStatusSeverity)
    DISP_PROPPUT(DISPID_CoordReadout_DisplayStatusSeverity, u"DisplayStatusSeverity", put_DisplayStatusSeverity)
    DISP_PROPGET(DISPID_CoordReadout_DecimalPrecision, u"DecimalPrecision", get_DecimalPrecision)
    DISP_PROPPUT(DISPID_CoordReadout_DecimalPrecision, u"DecimalPrecision", put_DecimalPrecision)
    DISP_PROPGET(DISPID_CoordReadout_Show, u"Show", get_Show)
    DISP_PROPPUT(DISPID_CoordReadout_Show, u"Show", put_Show)
    DISP_METHOD(DISPID_CoordReadout_Update, u"Update", Update)
    DISP_METHOD(DISPID_CoordReadout_Clear, u"Clear", Clear)
    DISP_METHOD(DISPID_CoordReadout_SetLocale, u"SetLocale", SetLocale)
    DISP_METHOD(DISPID_CoordReadout_SetTransformation, u"SetTransformation", SetTransformation)
    DISP_METHOD(DISPID_ABOUTBOX, u"AboutBox", AboutBox)
  END_DISPATCH_MAP()
  BEGIN_CONNECTION_POINT_MAP(CAXDROCtrl)
    CONNECTION_POINT_ENTRY(DIID__DCoordReadoutEvents)
  END_CONNECTION_POINT_MAP()

  static constexpr UINT kAboutDialogId = 1;

  static HRESULT UpdateRegistry(BOOL bRegister);

  CAXDROCtrl();
  ~CAXDROCtrl() override;

  HRESULT get_DisplayStatusSeverity(VARIANT_BOOL* value);
  // True only for VARIANT_TRUE (-1).
  HRESULT put_DisplayStatusSeverity(VARIANT_BOOL value);
  HRESULT get_DecimalPrecision(LONG* value);
  HRESULT put_DecimalPrecision(LONG value);
  HRESULT get_Show(LONG* value);
  HRESULT put_Show(LONG value);
  // E_POINTER for no cycle; E_FAIL when Show is neither option; a failure of the pose passes
  // through. A cycle of neither kind changes nothing and gives S_OK.
  HRESULT Update(IUnknown* cycle);
  HRESULT Clear();
  HRESULT SetLocale(BSTR localeName);
  // E_POINTER for none; S_FALSE, keeping the transformation, for anything but a
  // one-dimensional VT_ARRAY | VT_R8 of 16 or more elements.
  HRESULT SetTransformation(VARIANT* transformation);
  HRESULT AboutBox();

  HRESULT GetPages(CAUUID* pages) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT OnCreate();
  // Maps the pose's position and hands it to the dialog.
  void Show(const CycleItem6D& pose);
  template <class Cycle, class ToolRead>
  HRESULT ShowPoseOf(Cycle* cycle, ToolRead readTool);

  LONG m_decimalPrecision = 3;
  LONG m_show = ShowToolPosition;
  double m_transformation[coordreadout::kTransformationSize] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  CDROCtrl m_dialog;
};
