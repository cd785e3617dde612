// The base of an ActiveX control: its object, in-place and view interfaces over a window of
// its own, stock properties, the extent in HIMETRIC and the draw path.
//
//   class CMyCtrl : public CComObjectRootEx<CComSingleThreadModel>, public COleControl,
//                   public IDispatchImpl<CMyCtrl, IMyCtrl>,        // dual: dispids in the map
//                   public IConnectionPointContainerImpl<CMyCtrl>,
//                   public IConnectionPointImpl<CMyCtrl, &DIID__DMyCtrlEvents> {
//    public:
//     BEGIN_COM_MAP(CMyCtrl)
//       COM_INTERFACE_ENTRY(IMyCtrl)
//       COM_INTERFACE_ENTRY2(IDispatch, IMyCtrl)
//       OLE_CONTROL_INTERFACE_ENTRIES()
//       COM_INTERFACE_ENTRY(IConnectionPointContainer)
//     END_COM_MAP()
//     ... a dispatch map, a connection point map; events fired with FireDispatch ...
//     void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
//   };
//
// In-place activation (DoVerb) creates the control's window, class "QuorinOleControl", as a
// child of the in-place site's window at the site's rectangle; the window's messages go to
// WindowProc (WM_PAINT: OnDraw with the client rectangle). IViewObject::Draw calls OnDraw on any
// DC, with or without a window. Close and InPlaceDeactivate destroy the window; a window
// destroyed by its parent tells the site (OnInPlaceDeactivate). Everything runs on the thread
// of the control's window.
#pragma once

#include <string>

#include "platform/com/comptr.h"
#include "platform/oleaut/bstr.h"
#include "platform/ui/olectl/olectl.h"

class COleControl : public IOleObject, public IOleInPlaceObject, public IViewObject {
 public:
  COleControl();
  virtual ~COleControl();

  // Drawing: bounds is the control's rectangle on the DC, invalid the part to draw.
  virtual void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid);
  // The control window's messages; the default paints with OnDraw and leaves the rest to
  // DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // OLEMISC_* flags answered by GetMiscStatus.
  virtual DWORD MiscStatus() const { return OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE; }
  // The properties verb: the pages the control names through ISpecifyPropertyPages in the
  // property frame (propertyframe.h), titled by the stock caption ("Control" without one);
  // nothing for a control that names none. Counted either way.
  virtual HRESULT OnProperties();

  HWND GetSafeHwnd() const { return hwnd_; }
  IOleClientSite* ClientSite() const { return site_.p; }
  // The extent in pixels; setting it resizes the window.
  SIZE GetControlSize() const;
  void SetControlSize(int width, int height);
  void InvalidateControl();
  int PropertiesShown() const { return propertiesShown_; }

  // Stock properties for dispatch maps.
  HRESULT get_Caption(BSTR* value);
  HRESULT put_Caption(BSTR value);
  HRESULT get_Text(BSTR* value);
  HRESULT put_Text(BSTR value);
  HRESULT get_Enabled(SHORT* value);
  HRESULT put_Enabled(SHORT value);

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT Close(DWORD saveOption) override;
  HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                 const RECT* position) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  // IOleWindow, IOleInPlaceObject
  HRESULT GetWindow(HWND* hwnd) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override;
  HRESULT SetObjectRects(const RECT* position, const RECT* clip) override;
  // IViewObject
  HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice, HDC targetDC,
               HDC drawDC, const RECTL* bounds, const RECTL* windowBounds,
               BOOL (*shouldContinue)(ULONG_PTR), ULONG_PTR continueArgument) override;

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HRESULT ActivateInPlace(HWND parent, const RECT* position);

  HWND hwnd_ = nullptr;
  CComPtr<IOleClientSite> site_;
  SIZEL extent_{PixelsToHimetric(100), PixelsToHimetric(50)};
  std::u16string caption_, text_;
  bool enabled_ = true;
  int propertiesShown_ = 0;
};

#define OLE_CONTROL_INTERFACE_ENTRIES()              \
  COM_INTERFACE_ENTRY(IOleObject)                    \
  COM_INTERFACE_ENTRY(IOleInPlaceObject)             \
  COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObject) \
  COM_INTERFACE_ENTRY(IViewObject)
